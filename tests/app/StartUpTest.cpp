// Start-up, the help file and F1, and the window's layout, focus and keys.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/Workspace.h"
#include "platform/files/Settings.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/DoEvents.h"
#include "platform/toolkit/HelpSystem.h"
#include "platform/toolkit/HelpWindow.h"
#include "platform/toolkit/LineControl.h"
#include "platform/toolkit/MousePointer.h"
#include "platform/toolkit/Twips.h"
#include "run/MaintenanceRecord.h"
#include "tests/app/MainWindowFixture.h"

namespace quorrel::test {
namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  // The filter is installed after the widget exists, so paints before that moment are not counted.
  // Qt drops an event filter by itself when the filter object is destroyed, so the counter may go
  // before the widget.
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int Count() const { return count_; }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      ++count_;
    // False passes the event on to the widget. Returning true would swallow the paint, and the
    // count would then be of paints that never happened.
    return false;
  }

 private:
  int count_ = 0;
};

// One pixel of rounding either way: widths are kept in pixels.
constexpr int kTwipsTolerance = 16;

// The order of start-up is checked from the inside: the step that configures the engine is
// replaced by a probe that copies the state of the window, the help system and the workspace at
// the moment it is called. What must come earlier is read from that copy, and what must not come
// later is read again after Load() has returned.
TEST_F(MainWindowTest, StartUpPaintsTheWindowFirstAndConfiguresTheEngineLast) {
  struct AtConfiguration {
    bool visible;
    int paints;
    int doEvents;
    std::string tag;
    std::vector<int> widths;
    std::string helpFile;
    bool loggedOn;
  };
  // A vector rather than a single snapshot, so that a step that is skipped or run twice shows in
  // its size.
  std::vector<AtConfiguration> seen;
  // The other calls out keep their defaults; the engine's configuration is the one replaced, so
  // the real one does not run in this test.
  frmQuorrel::CallsOut callsOut = frmQuorrel::CallsOut::Defaults();
  int doEvents = 0;
  bool visibleAtDoEvents = false;
  std::unique_ptr<PaintCounter> paints;
  // The lambda captures by reference, because window_ and paints are not yet filled when it is
  // written. Both must be set before Load() calls it, and it must not be called after this test
  // body ends, since the window outlives the locals it uses.
  callsOut.configureEngine = [&] {
    auto& grid = window_->DBGrid1();
    // The braces fill the members in the order AtConfiguration declares them, so a member added or
    // moved there must be added or moved here too.
    seen.push_back({window_->isVisible(),
                    paints->Count(),
                    doEvents,
                    window_->Tag(),
                    {grid.ColumnWidth(1), grid.ColumnWidth(2), grid.ColumnWidth(3)},
                    platform::HelpSystem::Instance().HelpFile(),
                    engine_.Workspaces(0).LoggedOn()});
  };
  window_ = std::make_unique<frmQuorrel>(callsOut);
  // Attached between construction and Load(), so the first paint that Load() brings about is
  // counted.
  paints = std::make_unique<PaintCounter>(*window_);
  // Widths other than the ones start-up sets, so that setting them shows.
  for (int column : {1, 2, 3})
    window_->DBGrid1().SetColumnWidth(column, 300);
  // The help system is reached through Instance() and is not part of this window, so a path bound
  // earlier could still be there. Resetting it means that the path the probe sees was set by
  // Load().
  platform::HelpSystem::Instance().SetHelpFile("");
  EXPECT_EQ(window_->Tag(), "Main Form");
  // The hook stays in place to the end of the test, so it would also count a DoEvents made after
  // the configuration. Each call overwrites the visibility, which is enough because one call is
  // expected.
  platform::ScopedDoEventsHook hook([&] {
    ++doEvents;
    visibleAtDoEvents = window_->isVisible();
  });

  window_->Load();

  EXPECT_TRUE(visibleAtDoEvents);
  // Fatal, because front() on an empty vector is undefined.
  ASSERT_EQ(seen.size(), 1u);
  const AtConfiguration& atConfiguration = seen.front();
  EXPECT_TRUE(atConfiguration.visible);
  // How many paints the window system sends is not fixed, so the test asks for at least one.
  EXPECT_GT(atConfiguration.paints, 0);
  // One DoEvents had already happened when the engine was configured. The same count is expected
  // again after Load(), which shows that none came later.
  EXPECT_EQ(atConfiguration.doEvents, 1);
  EXPECT_EQ(atConfiguration.tag, "Page1");
  // Fatal, because the lines below index the vector. Its places 0 to 2 hold the grid's columns 1
  // to 3.
  ASSERT_EQ(atConfiguration.widths.size(), 3u);
  // At 15 twips to a pixel, 2600 twips are 173.3 pixels; kept as 173 pixels they read back as
  // 2595, which is 5 off and within the tolerance. The 300 set before Load() is far outside it.
  EXPECT_NEAR(atConfiguration.widths[0], 2600, kTwipsTolerance);
  EXPECT_NEAR(atConfiguration.widths[1], 700, kTwipsTolerance);
  EXPECT_NEAR(atConfiguration.widths[2], 700, kTwipsTolerance);
  EXPECT_EQ(atConfiguration.helpFile, DriveProgramDirectory() + "\\QUORREL.HLP");
  EXPECT_FALSE(atConfiguration.loggedOn);
  // Nothing follows the configuration.
  EXPECT_EQ(doEvents, 1);
  EXPECT_EQ(window_->Tag(), "Page1");
}

TEST_F(MainWindowTest, StartUpConfiguresTheEngineAndBindsNothing) {
  LoadWindow();

  EXPECT_EQ(engine_.SystemDB(), DriveProgramDirectory() + "\\System.mdw");
  EXPECT_EQ(engine_.DefaultUser(), "Test User");
  // Compared without printing: the password is a secret.
  EXPECT_TRUE(engine_.DefaultPassword() ==
              platform::Settings::Load(HostProgramDirectory()).DefaultPassword());
  // Without this, the comparison above would also hold if both passwords were empty.
  EXPECT_FALSE(engine_.DefaultPassword().empty());
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
  EXPECT_TRUE(boxes_.Boxes().empty());
  // Start-up leaves both data controls unbound: no database, no source and no recordset. The list
  // is first read when the user goes on to the second page.
  for (platform::DataControl* source : {&window_->Data1(), &window_->Data2()}) {
    EXPECT_EQ(source->DatabaseName(), "");
    EXPECT_EQ(source->RecordSource(), "");
    EXPECT_FALSE(source->HasRecordset());
  }
  EXPECT_FALSE(engine_.Workspaces(0).LoggedOn());
}

// The state on disk is built first and the window loaded afterwards, since the recovery is part of
// start-up. The test then looks at the three things the recovery touches: the files, the
// maintenance record and the log.
TEST_F(MainWindowTest, StartUpPutsRightWhatAnInterruptedRunLeftAndLogsIt) {
  // The run was killed between its two renames: the listed name is gone, the set-aside file
  // holds the data, and the record says so.
  drive_.MakeDirectory("data");
  {
    // The inner scope ends the connection before the window is loaded, so the file is not held
    // open when the recovery renames it.
    platform::SqliteConnection db(drive_.HostPath("data/f.CRB"),
                                  platform::SqliteConnection::Mode::Create);
    db.Execute("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2);");
  }
  MaintenanceRecord::Entry entry;
  entry.listedName = "Q:\\data\\f.mdb";
  // The stem keeps its final dot, so a sibling's extension is simply appended: "Q:\data\f." and
  // "CRB" give "Q:\data\f.CRB", the file created above.
  entry.fileStem = "Q:\\data\\f.";
  entry.underWay = true;
  entry.siblings = {{"CRB", 0, 0}};
  MaintenanceRecord::InProgramDirectory().Save({entry});

  LoadWindow();

  EXPECT_TRUE(std::filesystem::exists(drive_.HostPath("data/f.mdb")));
  EXPECT_FALSE(std::filesystem::exists(drive_.HostPath("data/f.CRB")));
  // The entry must be gone after the recovery, or the next start would find the same interrupted
  // run again.
  EXPECT_TRUE(MaintenanceRecord::InProgramDirectory().Load().empty());
  platform::SqliteConnection db(ControlDatabase(), platform::SqliteConnection::Mode::ReadOnly);
  platform::SqliteStatement rows(db, "SELECT FileName, Action, Outcome FROM tblLog");
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.ColumnText(0), "Q:\\data\\f.mdb");
  // Just the beginning of the action is compared, so the rest of the message may change without
  // breaking the test.
  EXPECT_TRUE(rows.ColumnText(1).starts_with("Recovery: found an interrupted maintenance"));
  EXPECT_EQ(rows.ColumnText(2), "Ok");
  // A second Step() without a row proves that the recovery logged one line and no more.
  EXPECT_FALSE(rows.Step());
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(MainWindowTest, TheWindowOpensWithTheFocusOnCancel) {
  LoadWindow();
  EXPECT_EQ(window_->focusWidget(), &Control("cmdCancel"));
  // The window remembers its own focus widget even while inactive, which is what the check above
  // reads. QApplication::focusWidget() also needs the window to be active, hence the wait.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_EQ(QApplication::focusWidget(), &Control("cmdCancel"));
}

struct HelpFileCase {
  const char* programDirectory;
  const char* helpFile;
};

// The quotes make leading and trailing blanks visible in the test output; several cases differ in
// nothing else.
void PrintTo(const HelpFileCase& c, std::ostream* os) {
  *os << "\"" << c.programDirectory << "\"";
}

// HelpFileName is static, so these cases need neither a window nor the main window fixture.
class HelpFileNameTest : public ::testing::TestWithParam<HelpFileCase> {};

TEST_P(HelpFileNameTest, JoinsTheUntrimmedDirectoryWithOneBackslash) {
  EXPECT_EQ(frmQuorrel::HelpFileName(GetParam().programDirectory), GetParam().helpFile);
}

// Two rules are at work: a backslash is added unless the last character that is not blank is one
// already, and the blanks themselves stay. "C:\" therefore gets no second backslash, while the
// directory of three blanks has no last character to look at and gets one after its blanks.
constexpr HelpFileCase kHelpFileCases[] = {
    {"C:\\Quorrel", "C:\\Quorrel\\QUORREL.HLP"},
    {"C:\\", "C:\\QUORREL.HLP"},
    {"C:\\Program Files\\Quorrel", "C:\\Program Files\\Quorrel\\QUORREL.HLP"},
    // Blanks are trimmed only to look at the last character; the directory is joined as it is.
    {"C:\\Quorrel\\ ", "C:\\Quorrel\\ QUORREL.HLP"},
    {" C:\\Quorrel ", " C:\\Quorrel \\QUORREL.HLP"},
    {"   ", "   \\QUORREL.HLP"},
    {"", "\\QUORREL.HLP"},
};

INSTANTIATE_TEST_SUITE_P(Directories, HelpFileNameTest, ::testing::ValuesIn(kHelpFileCases));

// The program in a folder, and in a drive's root, whose directory ends in a backslash.
struct ProgramPlace {
  const char* name;
  const char* folder;
  const char* helpFile;
};

void PrintTo(const ProgramPlace& c, std::ostream* os) {
  *os << c.name;
}

class ProgramPlaceTest : public MainWindowTest, public ::testing::WithParamInterface<ProgramPlace> {
 protected:
  // GetParam() is a static function whose value googletest sets before it builds the fixture. It
  // can therefore be used here, although the WithParamInterface base is constructed after
  // MainWindowTest.
  ProgramPlaceTest() : MainWindowTest(GetParam().folder) {}
};

// The control database is checked through its effect: the second page opens without a message box
// and the list shows its one row, which needs the database to be found in the program's directory.
TEST_P(ProgramPlaceTest, BindsTheHelpFileAndFindsTheControlDatabase) {
  LoadWindow();
  EXPECT_EQ(platform::HelpSystem::Instance().HelpFile(), GetParam().helpFile);
  Press("cmdNext");
  EXPECT_EQ(window_->Tag(), "Page2");
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(window_->DBGrid1().RowCount(), 1);
}

// With the empty folder the program directory is the drive's root, "Q:\", so the name must come
// out with one backslash and not two.
constexpr ProgramPlace kProgramPlaces[] = {
    {"Folder", "Quorrel", "Q:\\Quorrel\\QUORREL.HLP"},
    {"DriveRoot", "", "Q:\\QUORREL.HLP"},
};

INSTANTIATE_TEST_SUITE_P(Places, ProgramPlaceTest, ::testing::ValuesIn(kProgramPlaces),
                         [](const ::testing::TestParamInfo<ProgramPlace>& info) {
                           return std::string(info.param.name);
                         });

// F1 opens the help at the focused control's number, else its container's, up to the window.
struct HelpCase {
  const char* page;
  const char* focus;
  int topic;
};

void PrintTo(const HelpCase& c, std::ostream* os) {
  *os << c.page << " " << c.focus;
}

class F1Test : public MainWindowTest, public ::testing::WithParamInterface<HelpCase> {
 protected:
  F1Test() {
    // The help file must be in place before the window is opened. copy_file throws if the target
    // exists, so the program directory has to be a fresh one for each test.
    std::filesystem::copy_file(QUORREL_HELP_FILE, HostProgramDirectory() / "QUORREL.HLP");
  }
};

TEST_P(F1Test, OpensTheHelpAtTheNearestNumber) {
  const HelpCase& row = GetParam();
  OpenAt(row.page);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QWidget& focus = Control(row.focus);
  focus.setFocus();
  // A hidden or disabled control would not take the focus. Stopping here keeps F1 from being
  // tested on a control other than the one the row names.
  ASSERT_TRUE(focus.hasFocus());

  QTest::keyClick(&focus, Qt::Key_F1);

  platform::HelpWindow* help = platform::HelpSystem::Instance().Window();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->Topic(), row.topic);
  // The window could report the right number for a topic that the help file lacks; a title shows
  // that the topic is really there.
  EXPECT_FALSE(help->TopicTitle().isEmpty()) << "no topic " << row.topic << " in the help file";
}

// The rows cover both ways to a number. DBGrid2 carries its own 90, while the rows with 60 end at
// the number that the window itself has.
constexpr HelpCase kHelpCases[] = {
    {"Page1", "cmdCancel", 10}, {"Page4", "DBGrid2", 90}, {"Page4", "cmdClearLog", 10},
    {"Page1", "cmdNext", 60},   {"Page2", "DBGrid1", 60}, {"Page2", "cmdAdd(0)", 60},
    {"Page3", "cmdBegin", 60},
};

INSTANTIATE_TEST_SUITE_P(Controls, F1Test, ::testing::ValuesIn(kHelpCases),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                           std::string name = std::string(info.param.page) + "_" + info.param.focus;
                           // googletest allows letters, digits and underscores in a test name, so
                           // the brackets go: "Page2_cmdAdd(0)" becomes "Page2_cmdAdd0".
                           std::erase_if(name, [](char c) { return c == '(' || c == ')'; });
                           return name;
                         });

// Tab visits the shown and enabled controls in the window's order, from Cancel round to it.
struct TabCase {
  const char* page;
  // Starts with Cancel and leaves out the return to it, which the test appends itself.
  std::vector<const char*> order;
};

void PrintTo(const TabCase& c, std::ostream* os) {
  *os << c.page;
}

class TabOrderTest : public MainWindowTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabOrderTest, VisitsTheControlsInOrder) {
  const TabCase& row = GetParam();
  OpenAt(row.page);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Control("cmdCancel").setFocus();

  std::vector<std::string> visited;
  // Each pass notes the focused control and then presses Tab on it, so there are as many Tabs as
  // controls in the row. For Page1 that is three names and three Tabs; the name noted after the
  // loop is the fourth and must be Cancel again, which proves that the round closes.
  for (std::size_t i = 0; i < row.order.size(); ++i) {
    QWidget* focus = QApplication::focusWidget();
    visited.push_back(focus != nullptr ? focus->objectName().toStdString() : "(none)");
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  visited.push_back(QApplication::focusWidget()->objectName().toStdString());

  std::vector<std::string> expected(row.order.begin(), row.order.end());
  expected.push_back("cmdCancel");
  EXPECT_EQ(visited, expected);
}

// Not constexpr like the other tables, because the rows hold vectors, whose heap memory cannot
// outlive constant evaluation.
const TabCase kTabCases[] = {
    {"Page1", {"cmdCancel", "cmdNext", "cmdFinish"}},
    {"Page2",
     {"cmdCancel", "cmdBack", "cmdNext", "cmdFinish", "DBGrid1", "cmdAdd(0)", "cmdAdd(1)",
      "cmdAdd(2)"}},
    {"Page3", {"cmdCancel", "cmdBack", "cmdNext", "cmdFinish", "cmdBegin"}},
    {"Page4", {"cmdCancel", "cmdBack", "cmdNext", "cmdFinish", "DBGrid2", "cmdClearLog"}},
};

INSTANTIATE_TEST_SUITE_P(Pages, TabOrderTest, ::testing::ValuesIn(kTabCases),
                         [](const ::testing::TestParamInfo<TabCase>& info) {
                           return std::string(info.param.page);
                         });

// Alt with the marked letter clicks the button.
struct AccessKeyCase {
  const char* page;
  Qt::Key key;
  const char* button;
};

void PrintTo(const AccessKeyCase& c, std::ostream* os) {
  *os << c.page << " " << c.button;
}

class AccessKeyTest : public MainWindowTest, public ::testing::WithParamInterface<AccessKeyCase> {};

TEST_P(AccessKeyTest, AltAndTheLetterClicksTheButton) {
  const AccessKeyCase& row = GetParam();
  OpenAt(row.page);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // The spy must exist before the key is sent, or a click delivered at once would be missed.
  QSignalSpy clicked(&Control<QPushButton>(row.button), &QPushButton::clicked);

  // The key goes to the control with the focus and not to the button, so the click can come about
  // only through the window's handling of the access key.
  QTest::keyClick(QApplication::focusWidget(), row.key, Qt::AltModifier);

  // An access key clicks the button as the user sees it: pressed for a moment, then clicked.
  if (clicked.count() == 0)
    clicked.wait(2000);
  EXPECT_EQ(clicked.count(), 1);
}

// Back is tried on Page2 because it is not among the controls that Tab reaches on Page1, and a
// button that is hidden or disabled does not answer its access key.
constexpr AccessKeyCase kAccessKeys[] = {
    {"Page1", Qt::Key_N, "cmdNext"},
    {"Page2", Qt::Key_B, "cmdBack"},
    {"Page1", Qt::Key_F, "cmdFinish"},
    {"Page2", Qt::Key_A, "cmdAdd(0)"},
};

INSTANTIATE_TEST_SUITE_P(Buttons, AccessKeyTest, ::testing::ValuesIn(kAccessKeys),
                         [](const ::testing::TestParamInfo<AccessKeyCase>& info) {
                           std::string name =
                               std::string(info.param.page) + "_" + info.param.button;
                           std::erase_if(name, [](char c) { return c == '(' || c == ')'; });
                           return name;
                         });

// Nothing is cut off: every control lies inside its container and the window's client area,
// and every caption fits its control.
TEST_F(MainWindowTest, EveryControlFitsInsideTheClientArea) {
  LoadWindow();
  // Equal limits mean that the window cannot be resized, so checking the layout at this one size
  // is enough.
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
  const QRect client = window_->rect();
  for (QWidget* control : window_->findChildren<QWidget*>()) {
    const QString name = control->objectName();
    // Unnamed widgets and those whose names start with "qt_" are helpers inside Qt's own widgets
    // and not controls of the form.
    if (name.isEmpty() || name.startsWith("qt_") || control->parentWidget() == nullptr)
      continue;
    if (name == "CommonDialog1")
      continue;  // no visible part and no place
    const QWidget& container = *control->parentWidget();
    // geometry() is in the parent's coordinates, so it is compared with the parent's rect(), which
    // starts at 0,0.
    EXPECT_TRUE(container.rect().contains(control->geometry()))
        << name.toStdString() << " sticks out of " << container.objectName().toStdString();
    // Being inside the container is not enough if the container itself sticks out, so the place is
    // also worked out in the window's coordinates.
    const QRect inWindow(control->mapTo(window_.get(), QPoint(0, 0)), control->size());
    EXPECT_TRUE(client.contains(inWindow)) << name.toStdString();
  }
  // The loop above sees only what is there: every control the other modules reach by name.
  for (const char* name :
       {"Welcome",      "FrameSelectFiles", "Working",     "Frame1",        "Label4",
        "ProgressBar1", "cmdBegin",         "Results",     "cmdCancel",     "cmdBack",
        "cmdNext",      "cmdFinish",        "cmdClearLog", "linDividerTop", "linDividerBottom",
        "Start",        "Finish",           "Data1",       "Data2",         "CommonDialog1",
        "Label1",       "Label2(0)",        "Label2(1)",   "Label2(2)",     "Label3",
        "DBGrid1",      "DBGrid2",          "cmdAdd(0)",   "cmdAdd(1)",     "cmdAdd(2)"}) {
    // This relies on Control() throwing for a name it cannot find.
    EXPECT_NO_THROW(Control(name)) << name;
  }

  for (QPushButton* button : window_->findChildren<QPushButton*>()) {
    // The ampersand marks the access key and is not drawn, so it must not count towards the width.
    // The 8 pixels added below leave room for the button's edges.
    const QString caption = button->text().remove('&');
    EXPECT_LT(button->fontMetrics().horizontalAdvance(caption) + 8, button->width())
        << button->objectName().toStdString();
    EXPECT_LE(button->fontMetrics().height(), button->height());
  }
  for (QLabel* label : window_->findChildren<QLabel*>()) {
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->objectName().toStdString();
    EXPECT_LE(label->fontMetrics().height(), label->height()) << label->objectName().toStdString();
  }
}

// The page frames that share a place, the button row on one line without overlaps, and the
// results page over the picture area.
TEST_F(MainWindowTest, PagesShareTheirPlaceAndButtonsDoNotOverlap) {
  LoadWindow();
  const QRect page = Control("Welcome").geometry();
  // geometry() is relative to the parent, so these comparisons mean something only while the
  // frames have the same parent.
  EXPECT_EQ(Control("FrameSelectFiles").geometry(), page);
  EXPECT_EQ(Control("Working").geometry(), page);
  EXPECT_TRUE(Control("Results").geometry().contains(Control("Start").geometry()));
  EXPECT_TRUE(Control("Results").geometry().contains(page));

  // Listed from left to right; the overlap check compares each button with the one before it, so
  // the order matters.
  const char* const row[] = {"cmdClearLog", "cmdCancel", "cmdBack", "cmdNext", "cmdFinish"};
  for (std::size_t i = 0; i < std::size(row); ++i) {
    EXPECT_EQ(Control(row[i]).y(), Control("cmdCancel").y()) << row[i];
    if (i > 0) {
      // QRect::right() is x + width - 1. A button at 10 with a width of 20 has its right at 29, so
      // the next may start at 30 and the two may touch.
      EXPECT_LT(Control(row[i - 1]).geometry().right(), Control(row[i]).x()) << row[i];
    }
  }
  // The etched divider lies between the pages and the buttons.
  for (const char* line : {"linDividerTop", "linDividerBottom"}) {
    EXPECT_GT(Control(line).y(), page.bottom()) << line;
    EXPECT_LT(Control(line).geometry().bottom(), Control("cmdCancel").y()) << line;
  }
}

TEST_F(MainWindowTest, ButtonFacesLinesAndBorderAreAsDrawn) {
  LoadWindow();
  for (const char* name :
       {"cmdCancel", "cmdBack", "cmdNext", "cmdFinish", "cmdClearLog", "cmdBegin"}) {
    EXPECT_EQ(Control(name).palette().color(QPalette::Button), QColor(192, 192, 192)) << name;
  }
  EXPECT_EQ(Control<platform::LineControl>("linDividerTop").Color(), QColor(128, 128, 128));
  EXPECT_EQ(Control<platform::LineControl>("linDividerBottom").Color(), QColor(255, 255, 255));

  const Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_EQ(window_->windowTitle(), "Quorrel");
  EXPECT_FALSE(window_->windowIcon().isNull());
  // The number that F1 falls back to when neither the focused control nor its containers have one;
  // the help cases with 60 depend on it.
  EXPECT_EQ(platform::HelpContextId(*window_), 60);
}

// The two grids' columns and settings, and what the list grid shows of a row.
struct ColumnCase {
  const char* caption;
  const char* dataField;
  const char* numberFormat;
  platform::GridColumn::Alignment alignment;
  bool visible;
  int width;
};

// The rows must be in the grid's column order, since the index ties the two together. A failed
// ASSERT_EQ leaves only this function, and the calling test goes on.
void ExpectColumns(const platform::DBGrid& grid, const std::vector<ColumnCase>& expected) {
  ASSERT_EQ(grid.ColumnCount(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const platform::GridColumn& column = grid.Column(static_cast<int>(i));
    // Adds the caption to the failures of this pass, as the checks below would not otherwise tell
    // which column was wrong.
    SCOPED_TRACE(expected[i].caption);
    EXPECT_EQ(column.caption, expected[i].caption);
    EXPECT_EQ(column.dataField, expected[i].dataField);
    EXPECT_EQ(column.numberFormat, expected[i].numberFormat);
    EXPECT_EQ(column.alignment, expected[i].alignment);
    EXPECT_EQ(column.visible, expected[i].visible);
    EXPECT_NEAR(grid.ColumnWidth(static_cast<int>(i)), expected[i].width, kTwipsTolerance);
  }
}

TEST_F(MainWindowTest, TheGridsHaveTheirColumnsAndSettings) {
  using Align = platform::GridColumn::Alignment;
  LoadWindow();
  const platform::DBGrid& list = window_->DBGrid1();
  // Hidden columns are checked for their widths as well. Columns 1 to 3 have the 2600, 700 and 700
  // that start-up sets, including FileDescription, which is not shown.
  ExpectColumns(list, {
                          {"FileID", "FileID", "", Align::Right, false, 735},
                          {"DataFileName", "DataFileName", "", Align::Left, true, 2600},
                          {"FileDescription", "FileDescription", "", Align::Left, false, 700},
                          {"Version", "Version", "", Align::Center, true, 700},
                          {"Include", "Include", "Yes/No", Align::General, true, 810},
                      });
  EXPECT_TRUE(list.AllowUpdate());
  EXPECT_TRUE(list.AllowAddNew());
  EXPECT_TRUE(list.AllowDelete());
  EXPECT_TRUE(list.RecordSelectors());
  EXPECT_EQ(list.DataSource(), &window_->Data1());

  const platform::DBGrid& log = window_->DBGrid2();
  ExpectColumns(log, {
                         {"Date Time", "LogDateTime", "General Date", Align::Left, true, 1665},
                         {"File Name", "FileName", "", Align::Left, true, 2460},
                         {"Action", "Action", "", Align::Left, true, 2370},
                         {"Outcome", "Outcome", "", Align::Left, true, 795},
                     });
  // The log differs from the list here: its rows can be neither added nor deleted through the
  // grid, although updating is allowed.
  EXPECT_TRUE(log.AllowUpdate());
  EXPECT_FALSE(log.AllowAddNew());
  EXPECT_FALSE(log.AllowDelete());
  EXPECT_TRUE(log.RecordSelectors());
  EXPECT_EQ(log.DataSource(), &window_->Data2());
  EXPECT_EQ(platform::HelpContextId(log), 90);

  Press("cmdNext");
  // The list has rows only once the second page has been opened, and the cell checks below need
  // row 0, so this one is fatal.
  ASSERT_EQ(list.RowCount(), 1);
  // Column 4 is Include, whose "Yes/No" format turns the stored value into a word; column 3 is
  // Version, which has no format.
  EXPECT_EQ(list.CellText(0, 4), "Yes");
  EXPECT_EQ(list.CellText(0, 3), "1.0");
}

}  // namespace
}  // namespace quorrel::test
