// Next, Back, Finish, Begin and Cancel from every page, Clear Log's visibility and Esc, the
// bindings of Data1 and Data2 and what a failed binding does.
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <array>

#include "platform/core/Error.h"
#include "platform/engine/Recordset.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/MousePointer.h"
#include "tests/app/MainWindowFixture.h"

namespace quorrel::test {
namespace {

constexpr std::array<const char*, 4> kFrames = {"Welcome", "FrameSelectFiles", "Working",
                                                "Results"};

enum class Bound { None, Data1, Data2 };

struct Transition {
  const char* from;
  const char* button;
  const char* tagAfter;  // nullptr: the window is closed
  const char* frameShown;
  bool backEnabled;
  Bound bound;  // the data control this click binds
  bool runs;    // whether the click starts a run
};

void PrintTo(const Transition& t, std::ostream* os) {
  *os << t.from << " " << t.button;
}

class TransitionTest : public MainWindowTest, public ::testing::WithParamInterface<Transition> {
 protected:
  TransitionTest() {
    ExecuteOnControlDatabase(
        "INSERT INTO tblLog (FileName, Action, Outcome) VALUES ('Q:\\a.mdb', 'Repair', 'Ok')");
  }
};

TEST_P(TransitionTest, ShowsThePageBindsAndRunsAsTheTableSays) {
  const Transition& row = GetParam();
  frmQuorrel& window = OpenAt(row.from);
  QSignalSpy data1Bound(&window.Data1(), &platform::DataControl::Reopened);
  QSignalSpy data2Bound(&window.Data2(), &platform::DataControl::Reopened);
  std::vector<int> pointerWhileBinding;
  for (auto* source : {&window.Data1(), &window.Data2()}) {
    QObject::connect(source, &platform::DataControl::Reopened,
                     [&] { pointerWhileBinding.push_back(platform::MousePointer()); });
  }

  Press(row.button);

  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
  if (row.tagAfter == nullptr) {
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(runs_.empty());
    return;
  }
  EXPECT_EQ(window.Tag(), row.tagAfter);
  for (const char* frame : kFrames) {
    EXPECT_EQ(Shown(frame), std::string(frame) == row.frameShown) << frame;
  }
  EXPECT_EQ(Control("cmdBack").isEnabled(), row.backEnabled);
  EXPECT_TRUE(Control("cmdNext").isEnabled());

  EXPECT_EQ(data1Bound.count(), row.bound == Bound::Data1 ? 1 : 0);
  EXPECT_EQ(data2Bound.count(), row.bound == Bound::Data2 ? 1 : 0);
  const std::string controlDatabase = DriveProgramDirectory() + "\\Files.mdb";
  if (row.bound == Bound::Data1) {
    EXPECT_EQ(window.Data1().DatabaseName(), controlDatabase);
    EXPECT_EQ(window.Data1().RecordSource(), "tblFiles");
    EXPECT_TRUE(window.Data1().Recordset().IsOpen());
    EXPECT_EQ(window.DBGrid1().RowCount(), 1);  // the sample database the setup lists
  }
  if (row.bound == Bound::Data2) {
    EXPECT_EQ(window.Data2().DatabaseName(), controlDatabase);
    EXPECT_EQ(window.Data2().RecordSource(), "qryLogResults");
    EXPECT_EQ(window.Data2().Recordset().Type(), platform::RecordsetType::Snapshot);
    ASSERT_EQ(window.DBGrid2().RowCount(), 1);
    EXPECT_EQ(window.DBGrid2().CellText(0, 1), "Q:\\a.mdb");
  }
  if (row.bound != Bound::None) {
    // Next binds under the busy pointer; Back leaves the pointer alone.
    const int expected = std::string(row.button) == "cmdNext" ? platform::pointer::kHourglass
                                                              : platform::pointer::kDefault;
    EXPECT_EQ(pointerWhileBinding, std::vector<int>{expected});
  }

  if (!row.runs) {
    EXPECT_TRUE(runs_.empty());
    return;
  }
  ASSERT_EQ(runs_.size(), 1u);
  const RunCall& run = runs_.front();
  EXPECT_EQ(run.tag, "Page3");
  EXPECT_TRUE(run.workingShown);
  EXPECT_FALSE(run.welcomeShown || run.selectFilesShown || run.resultsShown);
  EXPECT_TRUE(run.inputBlocked);
  // Finish binds nothing: the run finds Data1 as the pages before left it, unbound until the
  // list page has been shown.
  const bool listPageShown =
      std::string(row.from) != "Main Form" && std::string(row.from) != "Page1";
  EXPECT_EQ(run.data1HasCursor, listPageShown);
}

constexpr Transition kTransitions[] = {
    {"Main Form", "cmdNext", "Main Form", "Welcome", false, Bound::None, false},
    {"Main Form", "cmdBack", "Main Form", "Welcome", false, Bound::None, false},
    {"Main Form", "cmdFinish", "Page3", "Working", true, Bound::None, true},
    {"Main Form", "cmdCancel", nullptr, nullptr, false, Bound::None, false},
    {"Page1", "cmdNext", "Page2", "FrameSelectFiles", true, Bound::Data1, false},
    {"Page1", "cmdBack", "Page1", "Welcome", false, Bound::None, false},
    {"Page1", "cmdFinish", "Page3", "Working", true, Bound::None, true},
    {"Page1", "cmdCancel", nullptr, nullptr, false, Bound::None, false},
    {"Page2", "cmdNext", "Page3", "Working", true, Bound::None, false},
    {"Page2", "cmdBack", "Page1", "Welcome", false, Bound::None, false},
    {"Page2", "cmdFinish", "Page3", "Working", true, Bound::None, true},
    {"Page2", "cmdCancel", nullptr, nullptr, false, Bound::None, false},
    {"Page3", "cmdNext", "Page4", "Results", true, Bound::Data2, false},
    {"Page3", "cmdBack", "Page2", "FrameSelectFiles", true, Bound::None, false},
    {"Page3", "cmdFinish", "Page3", "Working", true, Bound::None, true},
    {"Page3", "cmdBegin", "Page3", "Working", true, Bound::None, true},
    {"Page3", "cmdCancel", nullptr, nullptr, false, Bound::None, false},
    {"Page4", "cmdNext", "Page4", "Results", true, Bound::None, false},
    {"Page4", "cmdBack", "Page3", "Working", true, Bound::Data1, false},
    {"Page4", "cmdFinish", "Page3", "Working", true, Bound::None, true},
    {"Page4", "cmdCancel", nullptr, nullptr, false, Bound::None, false},
};

std::string TransitionName(const ::testing::TestParamInfo<Transition>& info) {
  std::string name = std::string(info.param.from) + "_" + (info.param.button + 3);
  std::erase(name, ' ');
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryPage, TransitionTest, ::testing::ValuesIn(kTransitions),
                         TransitionName);

// Clear Log: hidden until page 4 is first shown, then shown on every page, however the page
// is reached, for as long as the window lives.
TEST_F(MainWindowTest, ClearLogIsShownFromTheFirstVisitOfPage4On) {
  LoadWindow();
  const char* const route[] = {"cmdNext", "cmdNext", "cmdBack", "cmdNext", "cmdFinish"};
  for (const char* button : route) {
    EXPECT_FALSE(Shown("cmdClearLog")) << window_->Tag();
    Press(button);
  }
  ASSERT_EQ(window_->Tag(), "Page3");
  Press("cmdNext");
  ASSERT_EQ(window_->Tag(), "Page4");
  for (const char* button : {"cmdBack", "cmdBack", "cmdBack", "cmdFinish", "cmdNext"}) {
    EXPECT_TRUE(Shown("cmdClearLog")) << window_->Tag();
    Press(button);
  }
  EXPECT_TRUE(Shown("cmdClearLog")) << window_->Tag();
}

// Esc presses Clear Log wherever the focus is in the window, but only while Clear Log is
// shown.
struct EscapeCase {
  const char* page;
  const char* focus;
  bool clearLogShown;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.page << " " << c.focus;
}

class EscapeTest : public MainWindowTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeTest, PressesClearLogOnlyWhileItIsShown) {
  const EscapeCase& row = GetParam();
  LoadWindow();
  if (row.clearLogShown) {
    for (int i = 0; i < 3; ++i)
      Press("cmdNext");
  }
  while (window_->Tag() != row.page)
    Press(row.clearLogShown ? "cmdBack" : "cmdNext");
  ASSERT_EQ(Shown("cmdClearLog"), row.clearLogShown);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QWidget& focus = Control(row.focus);
  focus.setFocus();
  ASSERT_TRUE(focus.hasFocus());
  QSignalSpy pressed(&Control<QPushButton>("cmdClearLog"), &QPushButton::clicked);

  QTest::keyClick(&focus, Qt::Key_Escape);

  EXPECT_EQ(pressed.count(), row.clearLogShown ? 1 : 0);
  EXPECT_EQ(window_->Tag(), row.page);
}

constexpr EscapeCase kEscapeCases[] = {
    {"Page1", "cmdCancel", false}, {"Page2", "DBGrid1", false}, {"Page3", "cmdBegin", false},
    {"Page4", "DBGrid2", true},    {"Page4", "cmdNext", true},  {"Page2", "DBGrid1", true},
    {"Page1", "cmdFinish", true},
};

INSTANTIATE_TEST_SUITE_P(Pages, EscapeTest, ::testing::ValuesIn(kEscapeCases),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) {
                           return std::string(info.param.page) + "_" + info.param.focus + "_" +
                                  (info.param.clearLogShown ? "Shown" : "Hidden");
                         });

// A run closes Data1's cursor, and Finish from page 1 runs before Data1 was ever bound. The
// list page, shown again by Back from page 3, then binds Data1 afresh.
struct UnboundList {
  const char* name;
  bool viaListPage;  // reach page 3 through page 2 (Data1 bound) or by Finish from page 1
  bool runClosesCursor;
};

void PrintTo(const UnboundList& c, std::ostream* os) {
  *os << c.name;
}

class ListPageRebindTest : public MainWindowTest,
                           public ::testing::WithParamInterface<UnboundList> {};

TEST_P(ListPageRebindTest, BackFromPage3BindsData1WhenItHasNoOpenCursor) {
  const UnboundList& row = GetParam();
  LoadWindow([&](frmQuorrel& window) {
    if (row.runClosesCursor)
      window.Data1().Recordset().Close();
  });
  if (row.viaListPage) {
    Press("cmdNext");
    Press("cmdNext");
    Press("cmdBegin");
  } else {
    Press("cmdFinish");
  }
  ASSERT_EQ(window_->Tag(), "Page3");
  QSignalSpy bound(&window_->Data1(), &platform::DataControl::Reopened);

  Press("cmdBack");

  EXPECT_EQ(window_->Tag(), "Page2");
  EXPECT_EQ(bound.count(), 1);
  ASSERT_TRUE(window_->Data1().HasRecordset());
  EXPECT_TRUE(window_->Data1().Recordset().IsOpen());
  EXPECT_EQ(window_->DBGrid1().RowCount(), 1);
}

constexpr UnboundList kUnboundLists[] = {
    {"AfterARun", true, true},
    {"NeverBound", false, false},
};

INSTANTIATE_TEST_SUITE_P(States, ListPageRebindTest, ::testing::ValuesIn(kUnboundLists),
                         [](const ::testing::TestParamInfo<UnboundList>& info) {
                           return std::string(info.param.name);
                         });

// A failed binding: "Error:" and the engine's description (style 48, the application's
// title), the page left as it was, the pointer back at 0.
struct BindingFailure {
  const char* name;
  const char* start;   // how the page is reached: "Page1", "Page3" or "Page4" by Finish
  const char* button;  // the transition that binds
  const char* source;  // the record source it binds
  std::function<void(MainWindowTest&)> breakIt;
};

void PrintTo(const BindingFailure& f, std::ostream* os) {
  *os << f.name;
}

class BindingFailureTest : public MainWindowTest,
                           public ::testing::WithParamInterface<BindingFailure> {
 protected:
  // Reaches the start page without binding anything beforehand where that can be done, so
  // that the fault is made while the window holds no cursor on the control database.
  void Reach(const std::string& start) {
    LoadWindow();
    if (start == "Page1")
      return;
    Press("cmdFinish");
    if (start == "Page4")
      Press("cmdNext");
  }

  // What binding the same source fresh says: the description the message must carry.
  std::string EngineDescription(const char* source) {
    platform::DataControl probe;
    probe.SetDatabaseName(DriveProgramDirectory() + "\\Files.mdb");
    probe.SetRecordSource(source);
    if (std::string(source) == "qryLogResults") {
      probe.SetRecordsetType(platform::RecordsetType::Snapshot);
    }
    try {
      probe.Refresh();
    } catch (const platform::Error& error) {
      return error.Description();
    }
    ADD_FAILURE() << "the fault did not stop a binding of " << source;
    return {};
  }
};

TEST_P(BindingFailureTest, ReportsTheErrorAndLeavesThePageAsItWas) {
  const BindingFailure& row = GetParam();
  Reach(row.start);
  ASSERT_EQ(window_->Tag(), row.start);
  struct Page {
    std::string tag;
    std::vector<bool> frames;
    bool back;
    bool clearLog;
    std::string data1Name, data1Source, data2Name, data2Source;
    bool operator==(const Page&) const = default;
  };
  auto page = [&] {
    std::vector<bool> frames;
    for (const char* frame : kFrames)
      frames.push_back(Shown(frame));
    return Page{window_->Tag(),
                frames,
                Control("cmdBack").isEnabled(),
                Shown("cmdClearLog"),
                window_->Data1().DatabaseName(),
                window_->Data1().RecordSource(),
                window_->Data2().DatabaseName(),
                window_->Data2().RecordSource()};
  };
  const Page before = page();
  row.breakIt(*this);
  std::vector<int> pointerAtMessage;
  boxes_.OnShow([&](const RecordingMessageBoxes::Box&) {
    pointerAtMessage.push_back(platform::MousePointer());
  });

  Press(row.button);

  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  const auto& box = boxes_.Boxes().front();
  EXPECT_EQ(box.text, "Error:" + EngineDescription(row.source));
  EXPECT_EQ(box.style, 48);
  EXPECT_EQ(box.title, "Quorrel");
  EXPECT_TRUE(page() == before);
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
  const bool next = std::string(row.button) == "cmdNext";
  EXPECT_EQ(pointerAtMessage,
            std::vector<int>{next ? platform::pointer::kHourglass : platform::pointer::kDefault});
}

void RemoveControlDatabase(MainWindowTest& test) {
  std::filesystem::remove(test.ControlDatabase());
}
void DropFiles(MainWindowTest& test) {
  test.ExecuteOnControlDatabase("DROP TABLE tblFiles");
}
void DropLogQuery(MainWindowTest& test) {
  test.ExecuteOnControlDatabase("DROP VIEW qryLogResults");
}
void WrongPassword(MainWindowTest& test) {
  test.engine_.SetDefaultPassword("not the password");
}
void RemoveWorkgroupFile(MainWindowTest& test) {
  std::filesystem::remove(test.HostProgramDirectory() / "System.mdw");
}

const BindingFailure kBindingFailures[] = {
    {"ListNoControlDatabase", "Page1", "cmdNext", "tblFiles", RemoveControlDatabase},
    {"ListNoTable", "Page1", "cmdNext", "tblFiles", DropFiles},
    {"ListLogOnRefused", "Page1", "cmdNext", "tblFiles", WrongPassword},
    {"ListNoWorkgroupFile", "Page1", "cmdNext", "tblFiles", RemoveWorkgroupFile},
    {"LogNoControlDatabase", "Page3", "cmdNext", "qryLogResults", RemoveControlDatabase},
    {"LogNoQuery", "Page3", "cmdNext", "qryLogResults", DropLogQuery},
    {"LogLogOnRefused", "Page3", "cmdNext", "qryLogResults", WrongPassword},
    {"BackNoControlDatabase", "Page4", "cmdBack", "tblFiles", RemoveControlDatabase},
    {"BackNoTable", "Page4", "cmdBack", "tblFiles", DropFiles},
    {"ListAgainNoTable", "Page3", "cmdBack", "tblFiles", DropFiles},
};

INSTANTIATE_TEST_SUITE_P(Faults, BindingFailureTest, ::testing::ValuesIn(kBindingFailures),
                         [](const ::testing::TestParamInfo<BindingFailure>& info) {
                           return std::string(info.param.name);
                         });

// While a run works, the program's windows take no input: a click on Begin starts no second
// run, and the close box closes the window only once the run is over.
TEST_F(MainWindowTest, ARunTakesNoInputAndClosesTheWindowAfterIt) {
  bool visibleAfterCloseRequest = false;
  LoadWindow([&](frmQuorrel& window) {
    QTest::mouseClick(&Control<QPushButton>("cmdBegin"), Qt::LeftButton);
    window.close();
    QCoreApplication::processEvents();
    visibleAfterCloseRequest = window.isVisible();
  });
  Press("cmdFinish");

  EXPECT_EQ(runs_.size(), 1u);
  EXPECT_TRUE(visibleAfterCloseRequest);
  EXPECT_TRUE(window_->isVisible());
  QCoreApplication::processEvents();
  EXPECT_FALSE(window_->isVisible());
}

// Cancel closes the main window and every other window of the program with it, and the
// program ends since no window is left open.
TEST_F(MainWindowTest, CancelClosesEveryWindowAndEndsTheProgram) {
  LoadWindow();
  QWidget otherWindow;  // stands in for the entry dialog, which is not modal
  otherWindow.setWindowTitle("Quorrel");
  otherWindow.show();
  QTimer::singleShot(0, [this] { Press("cmdCancel"); });
  // Should the program not end, the test ends the loop itself and fails.
  QTimer::singleShot(5000, [] { QApplication::exit(99); });

  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(otherWindow.isVisible());
}

}  // namespace
}  // namespace quorrel::test
