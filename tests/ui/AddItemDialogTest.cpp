// The entry dialog on its own, over a real control database: its layout and keys, the save in
// both modes, loading a row, picking a file, and its lifetime as a single non-modal window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/Recordset.h"
#include "platform/toolkit/CommonDialog.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/HelpSystem.h"
#include "platform/toolkit/HelpWindow.h"
#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/MousePointer.h"
#include "platform/toolkit/Twips.h"
#include "tests/support/ControlDatabaseFixture.h"
#include "tests/support/RecordingFileDialog.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/ui/StoredFiles.h"
#include "ui/frmAddItem.h"

namespace quorrel::test {
namespace {

using platform::msgbox::kExclamation;

// The visible text of a control, whatever its class. For a line edit that is its contents, which
// is why the layout table expects an empty string there. The fallback text matches no entry of the
// table, so a control of another class fails the comparison.
QString CaptionOf(const QWidget& widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
    return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(&widget))
    return label->text();
  if (const auto* frame = qobject_cast<const QGroupBox*>(&widget))
    return frame->title();
  if (const auto* box = qobject_cast<const QLineEdit*>(&widget))
    return box->text();
  return "<no caption>";
}

// The cases of the tables below print as their names.
template <class Case>
requires requires(const Case& c) {
  c.name;
}
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The requires
// clause limits it to types with a name member, so other types keep their usual printing.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Where a frame's caption is drawn.
QRect CaptionRect(const QGroupBox& frame) {
  // The style option is filled in by hand because QGroupBox keeps its own initStyleOption
  // protected. The rectangle, font and state come from initFrom; the title, its alignment and the
  // parts to draw have to be added, or the style would compute a caption of no width.
  QStyleOptionGroupBox option;
  option.initFrom(&frame);
  option.text = frame.title();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  option.textAlignment = frame.alignment();
  return frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                       &frame);
}

// The text the dialog shows for an error number: the prefix and the standard description with no
// blank between them. Errors with their own wording, such as kGone, do not go through here.
std::string ErrorText(std::int32_t number) {
  return "Error:" + platform::StandardDescription(number);
}

// The owner the main window would be: Data1 over tblFiles (a dynaset) and the open-file
// dialog, with boxes and the file dialog answered by the test.
class AddItemDialogTest : public ::testing::Test {
 public:
  // Both helpers are children of owner_, which deletes them, so the raw pointers need no cleanup.
  // The owner is shown because the dialog is opened over it and one test gives it the activation
  // back.
  AddItemDialogTest() {
    data1_ = new platform::DataControl(&owner_);
    data1_->setObjectName("Data1");
    commonDialog1_ = new platform::CommonDialog(&owner_);
    owner_.resize(200, 100);
    owner_.show();
  }
  // The mouse pointer is state shared by the whole process. Resetting it keeps a test that stopped
  // halfway from leaving an hourglass to the next one.
  ~AddItemDialogTest() override { platform::SetMousePointer(platform::pointer::kDefault); }

  // Kept out of the constructor so that a test can insert rows first or leave Data1 unbound. The
  // name and source must be set before Refresh, which opens the cursor on them.
  void Bind() {
    data1_->SetDatabaseName(fixture_.ControlDatabase());
    data1_->SetRecordSource("tblFiles");
    data1_->Refresh();
  }
  // Fetched from Data1 at each use. The case that closes the cursor and refreshes shows why a
  // reference should not be kept across a Refresh.
  platform::Recordset& Cursor() { return data1_->Recordset(); }

  // Shows the dialog as the list page does and waits until it has the keyboard.
  frmAddItem& Open() {
    // Show gives back the dialog already open for this owner or makes a new one, so calling Open
    // twice is itself a test step. Key events and focus checks need the window to be active, hence
    // the wait.
    frmAddItem& dialog = frmAddItem::Show(*data1_, *commonDialog1_, owner_);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    return dialog;
  }
  // Runs the deletions that closing a dialog has queued.
  static void FlushDeletes() {
    // A test body has no running event loop, and Qt holds back deferred deletions until one takes
    // them up. Sending them by hand makes the destruction happen at a known point; the null
    // receiver means any object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  template <class T = QWidget>
  static T& Control(frmAddItem& dialog, const char* name) {
    // The search goes through all descendants, so controls inside the frames are found as well. A
    // wrong name throws and fails the test with that name, where a null pointer would crash the
    // whole program.
    T* control = dialog.findChild<T*>(name);
    if (control == nullptr)
      throw std::logic_error(std::string("no control named ") + name);
    return *control;
  }
  // Types into a box as the keyboard does; characters beyond ASCII arrive as text alone, as an
  // input method delivers them.
  static void Type(frmAddItem& dialog, int box, const QString& text) {
    QLineEdit& edit = dialog.Text1(box);
    // Clearing first makes the typed text replace what was there. Typing an empty string therefore
    // leaves the box empty.
    edit.clear();
    for (const QChar character : text) {
      // "a" is below 0x80 and goes through keyClick as a real key. "ü" is U+00FC and has no such
      // key to press, so it is sent as an event that carries only the text.
      if (character.unicode() < 0x80) {
        QTest::keyClick(&edit, character.toLatin1());
      } else {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(&edit, &press);
      }
    }
  }
  static void Click(QAbstractButton& button) { QTest::mouseClick(&button, Qt::LeftButton); }

  // The members are public because the lambdas of the case tables use them. Their order matters
  // too: destruction runs backwards, so owner_ and the data control it owns go before the
  // recorders and before the fixture with the database.
  ControlDatabaseFixture fixture_;
  RecordingMessageBoxes boxes_;
  RecordingFileDialog files_;
  QWidget owner_;
  platform::DataControl* data1_ = nullptr;
  platform::CommonDialog* commonDialog1_ = nullptr;
};

// --- Layout -------------------------------------------------------------------------------

TEST_F(AddItemDialogTest, ControlsSitWhereTheLayoutPutsThemWithTheirCaptions) {
  // One control of the layout. Positions and sizes are in twips and relative to the container:
  // Option2 at 1680 in Frame2, itself at 1320 in Frame1, lies 3000 twips from the left of Frame1.
  struct Place {
    const char* name;
    const char* container;
    int left, top, width, height;
    const char* caption;
  };
  const Place places[] = {
      {"Frame1", "frmAddItem", 120, 174, 5055, 2475, "Add New Database"},
      {"Label1(0)", "Frame1", 240, 360, 975, 255, "File Name:"},
      {"Text1(0)", "Frame1", 1320, 360, 2775, 285, ""},
      {"cmdOpen", "Frame1", 4200, 360, 255, 255, "..."},
      {"Label1(1)", "Frame1", 240, 720, 975, 255, "Version:"},
      {"Text1(1)", "Frame1", 1320, 720, 2775, 285, ""},
      {"Label1(2)", "Frame1", 240, 1080, 975, 255, "Description:"},
      {"Text1(2)", "Frame1", 1320, 1080, 2775, 615, ""},
      {"Frame2", "Frame1", 1320, 1800, 2775, 615, "Include"},
      {"Option1", "Frame2", 360, 240, 1215, 195, "Yes"},
      {"Option2", "Frame2", 1680, 240, 855, 195, "No"},
      {"cmdOk(0)", "frmAddItem", 5400, 414, 1200, 330, "&Ok"},
      {"cmdOk(1)", "frmAddItem", 5400, 894, 1200, 330, "Cancel"},
  };
  frmAddItem& dialog = Open();
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    QWidget& control = Control(dialog, place.name);
    // The parent is checked before the geometry because coordinates are relative to it; the same
    // numbers in another container would be another place on the screen.
    EXPECT_EQ(control.parentWidget()->objectName().toStdString(), place.container);
    const QRect drawn = platform::TwipsRect(place.left, place.top, place.width, place.height);
    if (qobject_cast<QRadioButton*>(&control) != nullptr) {
      // Across and in size as drawn; down, inside the Include frame's box (below its
      // caption, clear of its top border), which the toolkit draws lower than drawn here.
      EXPECT_EQ(control.x(), drawn.x());
      EXPECT_EQ(control.size(), drawn.size());
      EXPECT_GE(control.y(), drawn.y());
      const auto& frame = *qobject_cast<QGroupBox*>(control.parentWidget());
      // The option may sit lower than drawn, but must stay wholly inside the frame's contents.
      // Together with the caption check below this bounds it from both sides without fixing a
      // position that depends on the style.
      EXPECT_TRUE(frame.contentsRect().contains(control.geometry()))
          << "box " << frame.contentsRect().y() << "+" << frame.contentsRect().height()
          << ", option " << control.y() << "+" << control.height();
      EXPECT_GE(control.y(), CaptionRect(frame).bottom())
          << "caption to " << CaptionRect(frame).bottom();
    } else {
      EXPECT_EQ(control.geometry(), drawn);
    }
    EXPECT_EQ(CaptionOf(control).toStdString(), place.caption);
    EXPECT_TRUE(control.isVisible());
    // The caption's ink is not cut off by the place it was given.
    const QString shown = CaptionOf(control).remove('&');
    // The width of the glyphs themselves. The ampersand was taken out because it only marks the
    // access key and is not drawn, so "&Ok" is measured as "Ok".
    const int ink = control.fontMetrics().boundingRect(shown).width();
    if (qobject_cast<QLabel*>(&control) != nullptr) {
      // A label may fill its width to the last pixel; a button below must leave some room, hence
      // the strict comparison there.
      EXPECT_LE(ink, control.width());
    } else if (qobject_cast<QPushButton*>(&control) != nullptr) {
      EXPECT_LT(ink, control.width());
    } else if (qobject_cast<QRadioButton*>(&control) != nullptr) {
      // The indicator and its spacing come before the text.
      EXPECT_LE(control.sizeHint().width(), control.width());
    }
  }
  // A new dialog has neither option chosen, which is a state of its own for the user but is stored
  // as not included, as the EverythingEmpty case shows.
  EXPECT_FALSE(dialog.Option1().isChecked());
  EXPECT_FALSE(dialog.Option2().isChecked());
  EXPECT_EQ(dialog.Tag(), "Add Item Form");
}

TEST_F(AddItemDialogTest, TheWindowIsAFixedNonModalQuorrelWindowWithHelpAndItsIcon) {
  frmAddItem& dialog = Open();
  EXPECT_EQ(dialog.objectName(), "frmAddItem");
  EXPECT_EQ(dialog.windowTitle(), "Quorrel");
  EXPECT_TRUE(dialog.isWindow());
  EXPECT_FALSE(dialog.isModal());
  EXPECT_EQ(platform::HelpContextId(dialog), 40);
  // The outer 6750 x 2775 twips less a 60-twip frame and a 285-twip title bar leaves 2370
  // twips of height, less than Frame1 needs (174 + 2475): the client area holds the frame
  // and 120 twips below it.
  EXPECT_EQ(dialog.size(), QSize(platform::TwipsToPixelsX(6750 - 120),
                                 platform::TwipsToPixelsY(174 + 2475 + 120)));
  // Equal limits mean the user cannot resize the window. The two buttons end at 5400 + 1200 = 6600
  // twips, inside the fixed width of 6750 - 120 = 6630.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  const Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  const QImage expectedIcon = QIcon(":/icons/additem.svg").pixmap(32).toImage();
  // If the resource were missing, both images would be null and the comparison below would pass
  // without proving anything.
  ASSERT_FALSE(expectedIcon.isNull());
  EXPECT_EQ(dialog.windowIcon().pixmap(32).toImage(), expectedIcon);
  // The owner stays usable while the dialog is open.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AddItemDialogTest, OpensWithTheFocusInFileNameAndTabsInItsOrder) {
  frmAddItem& dialog = Open();
  ASSERT_EQ(QApplication::focusWidget(), &dialog.Text1(0));
  std::vector<std::string> chain;
  // The focus chain is a ring that also holds labels and frames. The loop goes round once, back to
  // the first box, and the Tab policy filters out what cannot take the focus that way.
  for (QWidget* next = dialog.Text1(0).nextInFocusChain(); next != &dialog.Text1(0);
       next = next->nextInFocusChain()) {
    if (next->focusPolicy() & Qt::TabFocus)
      chain.push_back(next->objectName().toStdString());
  }
  EXPECT_EQ(chain, (std::vector<std::string>{"Text1(1)", "Text1(2)", "cmdOk(0)", "cmdOk(1)",
                                             "cmdOpen", "Option1", "Option2"}));

  // Tab walks the chain; Yes and No, one group, are one stop, and the arrow keys move between
  // them, Space choosing.
  std::vector<std::string> visited;
  // Seven presses bring the focus back to the start: the chain lists seven other controls, but
  // Option2 is not a stop of its own, so six stops and the return to Text1(0) remain.
  for (int key = 0; key < 7; ++key) {
    // Each key goes to the control that has the focus at that moment, as it would from a keyboard,
    // so a wrong step shows in the following entries too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget()->objectName().toStdString());
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"Text1(1)", "Text1(2)", "cmdOk(0)", "cmdOk(1)",
                                               "cmdOpen", "Option1", "Text1(0)"}));
  dialog.Option1().setFocus();
  QTest::keyClick(&dialog.Option1(), Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), &dialog.Option2());
  QTest::keyClick(&dialog.Option2(), Qt::Key_Space);
  EXPECT_TRUE(dialog.Option2().isChecked());
  EXPECT_FALSE(dialog.Option1().isChecked());
}

TEST_F(AddItemDialogTest, EnterAndEscPressNeitherButton) {
  // With a bound control, a save set off by one of the keys would succeed and leave a row.
  // Unbound, the empty table below would prove less.
  Bind();
  frmAddItem& dialog = Open();
  Type(dialog, 0, "C:\\data\\typed.mdb");
  // Two boxes and both buttons with three keys each make twelve presses. In a plain QDialog,
  // Escape closes the window and Enter presses a default button, so these are habits the dialog
  // must not have.
  for (const char* focus : {"Text1(0)", "Text1(2)", "cmdOk(0)", "cmdOk(1)"}) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      SCOPED_TRACE(std::string(focus) + " key " + std::to_string(key));
      QWidget& control = Control(dialog, focus);
      control.setFocus();
      QTest::keyClick(&control, key);
      EXPECT_TRUE(dialog.isVisible());
      // OpenFor is asked as well as isVisible, because the dialog has to remain the one registered
      // for its owner.
      EXPECT_EQ(frmAddItem::OpenFor(owner_), &dialog);
    }
  }
  EXPECT_TRUE(StoredFiles(fixture_).empty());
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(dialog.Text1(0).text(), "C:\\data\\typed.mdb");
}

TEST_F(AddItemDialogTest, YesAndNoExcludeEachOther) {
  frmAddItem& dialog = Open();
  Click(dialog.Option1());
  EXPECT_TRUE(dialog.Option1().isChecked());
  Click(dialog.Option2());
  EXPECT_FALSE(dialog.Option1().isChecked());
  EXPECT_TRUE(dialog.Option2().isChecked());
}

// --- Saving in add mode -----------------------------------------------------------------

struct AddCase {
  const char* name;
  const char* fileName;
  const char* version;
  const char* description;
  const char* option;  // "Option1", "Option2" or nullptr for neither
  bool byAccessKey;    // Alt+O instead of a click on Ok
  // In the order file name, version, description, include. Include is -1 for yes and 0 for no.
  StoredFile stored;
};

class AddModeTest : public AddItemDialogTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddModeTest, OkStoresTheFieldsAsANewRowAndClosesTheDialog) {
  const AddCase& row = GetParam();
  // A row that is already there becomes the current one after Bind. It shows that Ok in add mode
  // appends and does not write over the current row. Note that this helper takes the description
  // before the version, unlike StoredFile.
  fixture_.AddListedFile("C:\\data\\existing.mdb", "kept", "1", true);
  Bind();
  frmAddItem& dialog = Open();
  // QPointer turns null when the dialog is destroyed, so it can be asked safely afterwards; the
  // plain reference must not be used once the dialog has been closed and deleted.
  QPointer<frmAddItem> watched(&dialog);
  Type(dialog, 0, row.fileName);
  Type(dialog, 1, row.version);
  Type(dialog, 2, row.description);
  if (row.option != nullptr)
    Click(Control<QRadioButton>(dialog, row.option));

  if (row.byAccessKey) {
    // "&Ok" makes Alt+O the access key, and it works from whichever control has the focus. The
    // click follows a moment later, so the test has to wait for the dialog to close.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    // An access key clicks the button as the user sees it: pressed for a moment, then clicked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frmAddItem::OpenFor(owner_) == nullptr; }));
  } else {
    Click(dialog.cmdOk(0));
  }

  EXPECT_TRUE(boxes_.Boxes().empty());
  const std::vector<StoredFile> expected = {{"C:\\data\\existing.mdb", "1", "kept", -1},
                                            row.stored};
  EXPECT_EQ(StoredFiles(fixture_), expected);
  // The new row is in the cursor the grid shows; the current row stays where it was.
  EXPECT_EQ(Cursor().RecordCount(), 2);
  // Positions count from 0, so this is still the first row, the existing one.
  EXPECT_EQ(Cursor().AbsolutePosition(), 0);
  // The dialog is no longer registered for its owner as soon as it has closed, even though the
  // object may live on until the deferred deletion runs just below.
  EXPECT_EQ(frmAddItem::OpenFor(owner_), nullptr);
  FlushDeletes();
  EXPECT_TRUE(watched.isNull());
}

// EverythingEmpty shows that no field is required and that choosing neither option stores 0.
// TextKeptAsTyped shows that blanks at the ends, quotes and accented letters reach the table
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddModeTest,
    ::testing::Values(AddCase{"EverythingEmpty", "", "", "", nullptr, false, {"", "", "", 0}},
                      AddCase{"IncludedYes",
                              "C:\\data\\sales.mdb",
                              "2.1",
                              "Sales figures",
                              "Option1",
                              false,
                              {"C:\\data\\sales.mdb", "2.1", "Sales figures", -1}},
                      AddCase{"IncludedNo",
                              "C:\\data\\old.mdb",
                              "0.9",
                              "",
                              "Option2",
                              false,
                              {"C:\\data\\old.mdb", "0.9", "", 0}},
                      AddCase{"OkByItsAccessKey",
                              "C:\\data\\key.mdb",
                              "3",
                              "by Alt+O",
                              "Option1",
                              true,
                              {"C:\\data\\key.mdb", "3", "by Alt+O", -1}},
                      AddCase{"TextKeptAsTyped",
                              "  C:\\data\\Blanks.MDB ",
                              " 1 ",
                              "ünïcødé & 'quotes'",
                              nullptr,
                              false,
                              {"  C:\\data\\Blanks.MDB ", " 1 ", "ünïcødé & 'quotes'", 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Loading a row ------------------------------------------------------------------------

struct LoadCase {
  // A stored row, what the dialog must show for it, and what the row becomes when Ok follows at
  // once. Row and result differ only where the row holds a Null, which the dialog cannot show as
  // such.
  const char* name;
  StoredFile row;
  const char* fileName;
  const char* version;
  const char* description;
  bool yes;
  StoredFile storedAfterOk;  // Ok right after loading
};

class EditItemLoadTest : public AddItemDialogTest,
                         public ::testing::WithParamInterface<LoadCase> {};

TEST_P(EditItemLoadTest, LoadsTheCurrentRowAndOkStoresWhatIsShown) {
  const LoadCase& row = GetParam();
  // The first row is a decoy: the cursor is moved to the second before loading, so a dialog that
  // loaded or saved the first row would be caught.
  InsertFile(fixture_, {"C:\\data\\first.mdb", "1", "first", 0});
  InsertFile(fixture_, row.row);
  Bind();
  Cursor().MoveNext();
  frmAddItem& dialog = Open();
  // Whatever was typed before is replaced.
  Type(dialog, 0, "typed");
  std::vector<int> pointers;
  // The pointer is recorded at the moment File Name changes. The text typed above makes sure there
  // is a change even for the EmptyTexts case. The single entry expected later also shows that the
  // box is set once, not cleared first.
  QObject::connect(&dialog.Text1(0), &QLineEdit::textChanged,
                   [&] { pointers.push_back(platform::MousePointer()); });

  dialog.EditItem();

  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(dialog.Tag(), "EditMode");
  EXPECT_EQ(dialog.Text1(0).text().toStdString(), row.fileName);
  EXPECT_EQ(dialog.Text1(1).text().toStdString(), row.version);
  EXPECT_EQ(dialog.Text1(2).text().toStdString(), row.description);
  EXPECT_EQ(dialog.Option1().isChecked(), row.yes);
  // After loading, exactly one option is chosen, unlike in a new dialog where both are off.
  EXPECT_EQ(dialog.Option2().isChecked(), !row.yes);
  EXPECT_EQ(pointers, std::vector<int>{platform::pointer::kHourglass});
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);

  Click(dialog.cmdOk(0));
  EXPECT_TRUE(boxes_.Boxes().empty());
  // The first row must come out as it went in, which shows that Ok wrote to the loaded row alone.
  const std::vector<StoredFile> expected = {{"C:\\data\\first.mdb", "1", "first", 0},
                                            row.storedAfterOk};
  EXPECT_EQ(StoredFiles(fixture_), expected);
}

// A Null description is shown as one blank and saved as that blank, and a Null include is shown as
// No and saved as 0. Loading and pressing Ok can therefore change a row that nobody edited.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditItemLoadTest,
    ::testing::Values(LoadCase{"Included",
                               {"C:\\data\\a.mdb", "1.0", "the first", -1},
                               "C:\\data\\a.mdb",
                               "1.0",
                               "the first",
                               true,
                               {"C:\\data\\a.mdb", "1.0", "the first", -1}},
                      LoadCase{"NotIncluded",
                               {"C:\\data\\b.mdb", "2", "x", 0},
                               "C:\\data\\b.mdb",
                               "2",
                               "x",
                               false,
                               {"C:\\data\\b.mdb", "2", "x", 0}},
                      LoadCase{"NullDescriptionShowsOneBlank",
                               {"C:\\data\\c.mdb", "3", std::nullopt, -1},
                               "C:\\data\\c.mdb",
                               "3",
                               " ",
                               true,
                               {"C:\\data\\c.mdb", "3", " ", -1}},
                      LoadCase{"NullIncludeShowsNo",
                               {"C:\\data\\d.mdb", "4", "d", std::nullopt},
                               "C:\\data\\d.mdb",
                               "4",
                               "d",
                               false,
                               {"C:\\data\\d.mdb", "4", "d", 0}},
                      LoadCase{"EmptyTexts", {"", "", "", 0}, "", "", "", false, {"", "", "", 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A state of Data1 in which EditItem cannot finish. arrange receives the test because rows have to
// be inserted, and the cursor moved or closed, in a fixture that exists only at run time.
struct LoadFailure {
  const char* name;
  std::function<void(AddItemDialogTest&)> arrange;  // leaves Data1 as the case needs it
  std::int32_t error;
  const char* fileNameAfter;  // what was loaded before the failure
};

class EditItemFailureTest : public AddItemDialogTest,
                            public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(EditItemFailureTest, ReportsTheErrorAndKeepsTheDialogInAddMode) {
  const LoadFailure& row = GetParam();
  // Arranged before the dialog opens, so EditItem meets the failure on its first attempt, while
  // the dialog is still in add mode.
  row.arrange(*this);
  frmAddItem& dialog = Open();
  std::vector<int> pointerAtBox;
  // The callback runs while the box is being shown, the only moment at which the pointer under the
  // box can be seen; after EditItem returns it has been reset.
  boxes_.OnShow([&](const auto&) { pointerAtBox.push_back(platform::MousePointer()); });

  dialog.EditItem();

  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, ErrorText(row.error));
  EXPECT_EQ(boxes_.Boxes()[0].style, kExclamation);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Edit Item");
  // Reported under the busy pointer; the exit step puts it back.
  EXPECT_EQ(pointerAtBox, std::vector<int>{platform::pointer::kHourglass});
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
  // The tag changes only when a load has succeeded. It decides what Ok does, so a failed load
  // leaves a dialog that adds a row.
  EXPECT_EQ(dialog.Tag(), "Add Item Form");
  // Fields that were read before the failure stay in their boxes. With a Null version,
  // "C:\\grid.mdb" is already shown while the version, the description and the options are
  // untouched.
  EXPECT_EQ(dialog.Text1(0).text().toStdString(), row.fileNameAfter);
  EXPECT_EQ(dialog.Text1(1).text(), "");
  EXPECT_EQ(dialog.Text1(2).text(), "");
  EXPECT_FALSE(dialog.Option1().isChecked());
  EXPECT_FALSE(dialog.Option2().isChecked());
  EXPECT_TRUE(dialog.isVisible());
}

// The cases separate three errors: no current record for an empty list or a position past the end,
// an invalid use of Null for the file name or version, and two different numbers for a cursor that
// was closed and one that was not there at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditItemFailureTest,
    ::testing::Values(LoadFailure{"EmptyList", [](AddItemDialogTest& t) { t.Bind(); },
                                  platform::err::kNoCurrentRecord, ""},
                      LoadFailure{"PastTheLastRow",
                                  [](AddItemDialogTest& t) {
                                    InsertFile(t.fixture_, {"C:\\a.mdb", "1", "a", -1});
                                    t.Bind();
                                    // The list has one row, so a single move leaves the cursor
                                    // past the end with no current record.
                                    t.Cursor().MoveNext();
                                  },
                                  platform::err::kNoCurrentRecord, ""},
                      LoadFailure{"NullFileName",
                                  [](AddItemDialogTest& t) {
                                    InsertFile(t.fixture_, {std::nullopt, "1", "a", -1});
                                    t.Bind();
                                  },
                                  platform::err::kInvalidUseOfNull, ""},
                      LoadFailure{"NullVersionAfterTheFileName",
                                  [](AddItemDialogTest& t) {
                                    InsertFile(t.fixture_, {"C:\\grid.mdb", std::nullopt, "a", -1});
                                    t.Bind();
                                  },
                                  platform::err::kInvalidUseOfNull, "C:\\grid.mdb"},
                      LoadFailure{"ClosedCursor",
                                  [](AddItemDialogTest& t) {
                                    InsertFile(t.fixture_, {"C:\\a.mdb", "1", "a", -1});
                                    t.Bind();
                                    t.Cursor().Close();
                                  },
                                  platform::err::kObjectInvalid, ""},
                      LoadFailure{"NeverBound", [](AddItemDialogTest&) {},
                                  platform::err::kObjectNotSet, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddItemDialogTest, EditOnAnEmptyListLeavesAnAddModeDialogWhoseOkAddsARow) {
  Bind();
  frmAddItem& dialog = Open();
  dialog.EditItem();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  // The report of the failed load is dropped, so that the empty list expected after Ok speaks of
  // the save alone.
  boxes_.Clear();

  Type(dialog, 0, "C:\\data\\new.mdb");
  Type(dialog, 1, "1");
  Click(dialog.cmdOk(0));

  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(StoredFiles(fixture_), (std::vector<StoredFile>{{"C:\\data\\new.mdb", "1", "", 0}}));
}

TEST_F(AddItemDialogTest, AFailedReloadInEditModeKeepsEditModeAndTheRowWhoseValuesItShows) {
  InsertFile(fixture_, {"C:\\a.mdb", "1", "a", -1});
  // The second row has a Null version, so loading it stops after the file name.
  InsertFile(fixture_, {"C:\\grid.mdb", std::nullopt, "b", 0});
  Bind();
  frmAddItem& dialog = Open();
  dialog.EditItem();
  Cursor().MoveNext();
  // The second load starts from edit mode. Its failure must not put the dialog back into add mode,
  // where Ok would append a row.
  dialog.EditItem();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Edit Item");
  EXPECT_EQ(dialog.Tag(), "EditMode");
  // The boxes now hold a mixture: the file name comes from the second row, while "1" is still the
  // version of the first, because the Null stopped the load before that box was written.
  EXPECT_EQ(dialog.Text1(0).text(), "C:\\grid.mdb");
  EXPECT_EQ(dialog.Text1(1).text(), "1");
}

// --- Saving in edit mode ------------------------------------------------------------------

struct EditSaveCase {
  // Something that happens to the cursor or the table while the dialog is open, and whether the
  // save still finds its row. refusal is compared as the full text of the box.
  const char* name;
  // Runs between EditItem() on the first row and Ok.
  std::function<void(AddItemDialogTest&, platform::Recordset::Bookmark loaded)> meanwhile;
  std::string refusal;  // empty: the save goes to the loaded row
  std::vector<StoredFile> stored;
};

// The rows shared by the tests from here on. kFirstChanged differs from kFirst only in the
// version, 1.1, which EditSaveTest types; change one and the other has to follow.
const StoredFile kFirst{"C:\\data\\first.mdb", "1", "first", -1};
const StoredFile kSecond{"C:\\data\\second.mdb", "2", "second", 0};
const StoredFile kFirstChanged{"C:\\data\\first.mdb", "1.1", "first", -1};
const char kGone[] =
    "Error:The database entry opened for editing is no longer in the list; nothing was saved.";

class EditSaveTest : public AddItemDialogTest,
                     public ::testing::WithParamInterface<EditSaveCase> {};

TEST_P(EditSaveTest, OkSavesToTheLoadedRowOrRefuses) {
  const EditSaveCase& row = GetParam();
  InsertFile(fixture_, kFirst);
  InsertFile(fixture_, kSecond);
  Bind();
  frmAddItem& dialog = Open();
  dialog.EditItem();
  ASSERT_EQ(dialog.Tag(), "EditMode");
  // Taken while the cursor still stands on the loaded row. The cases move, close or delete
  // afterwards, and one needs this value to name the row in SQL.
  const platform::Recordset::Bookmark loaded = Cursor().GetBookmark();
  // Typed before the interruption, so the edit is already under way when the cursor moves or the
  // row disappears.
  Type(dialog, 1, "1.1");

  row.meanwhile(*this, loaded);
  Click(dialog.cmdOk(0));

  if (row.refusal.empty()) {
    EXPECT_TRUE(boxes_.Boxes().empty());
    // The cursor stands on the row that was saved.
    EXPECT_EQ(Cursor().Field("Version").ToText(), "1.1");
  } else {
    // One box and no more: the refusal must not be followed by a second error from a save
    // attempted anyway.
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, row.refusal);
    EXPECT_EQ(boxes_.Boxes()[0].style, kExclamation);
    EXPECT_EQ(boxes_.Boxes()[0].title, "Add New Item");
  }
  EXPECT_EQ(StoredFiles(fixture_), row.stored);
  // The dialog closes after a refusal too, so what was typed is gone and the user has to open the
  // row again.
  EXPECT_EQ(frmAddItem::OpenFor(owner_), nullptr);
}

// The first four cases move or replace the cursor and the save must still reach the first row,
// leaving the second alone. The next three remove that row and must not recreate it or change the
// neighbour. The last has no open cursor to save through.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditSaveTest,
    ::testing::Values(EditSaveCase{"LoadedRowStillCurrent",
                                   [](AddItemDialogTest&, auto) {},
                                   "",
                                   {kFirstChanged, kSecond}},
                      EditSaveCase{"UserChoseAnotherRow",
                                   [](AddItemDialogTest& t, auto) { t.Cursor().MoveNext(); },
                                   "",
                                   {kFirstChanged, kSecond}},
                      EditSaveCase{"CursorPastTheEnd",
                                   [](AddItemDialogTest& t, auto) {
                                     auto& cursor = t.Cursor();
                                     cursor.MoveLast();
                                     // Moving on from the last row leaves no current record, so
                                     // the save has to find its row again and cannot rely on the
                                     // cursor's position.
                                     cursor.MoveNext();
                                   },
                                   "",
                                   {kFirstChanged, kSecond}},
                      EditSaveCase{"DataBoundAgainMeanwhile",
                                   [](AddItemDialogTest& t, auto) {
                                     t.Cursor().Close();
                                     // Refresh opens a new cursor after the old one was closed.
                                     // The loaded row has to be recognised across the two, so the
                                     // place that was remembered must stay valid in both.
                                     t.data1_->Refresh();
                                     t.Cursor().MoveLast();
                                   },
                                   "",
                                   {kFirstChanged, kSecond}},
                      EditSaveCase{"LoadedRowDeletedThroughTheCursor",
                                   [](AddItemDialogTest& t, auto) {
                                     auto& cursor = t.Cursor();
                                     cursor.Delete();
                                     // After the deletion the cursor stands on the second row. A
                                     // save that simply used the current row would overwrite it,
                                     // which the expected table rules out.
                                     cursor.MoveNext();
                                   },
                                   kGone,
                                   {kSecond}},
                      EditSaveCase{"LoadedRowDeletedWhileNoRowIsCurrent",
                                   [](AddItemDialogTest& t, auto) { t.Cursor().Delete(); },
                                   kGone,
                                   {kSecond}},
                      EditSaveCase{"LoadedRowDeletedByAnotherConnection",
                                   [](AddItemDialogTest& t, platform::Recordset::Bookmark loaded) {
                                     // The bookmark is used as the FileID here. The row goes by
                                     // SQL, not through the cursor's own Delete.
                                     ExecuteSql(t.fixture_, "DELETE FROM tblFiles WHERE FileID = " +
                                                                std::to_string(loaded));
                                     t.Cursor().MoveNext();
                                   },
                                   kGone,
                                   {kSecond}},
                      EditSaveCase{"CursorClosed",
                                   [](AddItemDialogTest& t, auto) { t.Cursor().Close(); },
                                   ErrorText(platform::err::kObjectInvalid),
                                   {kFirst, kSecond}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  // A trigger that makes the database itself refuse the write. editMode chooses between the two
  // kinds of save, and the trigger has to fit: BEFORE INSERT for a new row, BEFORE UPDATE for a
  // changed one.
  const char* name;
  bool editMode;
  const char* trigger;
};

class RefusedSaveTest : public AddItemDialogTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSaveTest, ARefusedSaveIsReportedAndCancelledAndTheDialogClosesAllTheSame) {
  const RefusedCase& row = GetParam();
  InsertFile(fixture_, kFirst);
  // Created after the row has been inserted; the other way round, the insert trigger would refuse
  // the test's own row.
  ExecuteSql(fixture_, row.trigger);
  Bind();
  frmAddItem& dialog = Open();
  if (row.editMode)
    dialog.EditItem();
  Type(dialog, 0, "C:\\data\\refused.mdb");

  Click(dialog.cmdOk(0));

  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  // rfind from position 0 compares only the start of the text. The rest is checked for the
  // trigger's message alone, so the engine may word its part as it likes.
  EXPECT_EQ(boxes_.Boxes()[0].text.rfind("Error:", 0), 0u) << boxes_.Boxes()[0].text;
  EXPECT_NE(boxes_.Boxes()[0].text.find("refused by the test"), std::string::npos)
      << boxes_.Boxes()[0].text;
  EXPECT_EQ(boxes_.Boxes()[0].style, kExclamation);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Add New Item");
  EXPECT_EQ(StoredFiles(fixture_), std::vector<StoredFile>{kFirst});
  // Nothing is left pending: the cursor shows the row as stored and takes the next change.
  EXPECT_EQ(Cursor().EditMode(), platform::Recordset::EditModeKind::None);
  EXPECT_EQ(Cursor().RecordCount(), 1);
  EXPECT_EQ(Cursor().Field("DataFileName").ToText(), *kFirst.dataFileName);
  EXPECT_EQ(frmAddItem::OpenFor(owner_), nullptr);
}

// RAISE(ABORT) undoes the statement and hands its text to the caller as the error message, which
// is the text searched for in the box.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSaveTest,
    ::testing::Values(RefusedCase{"NewRow", false,
                                  "CREATE TRIGGER refuse BEFORE INSERT ON tblFiles BEGIN "
                                  "SELECT RAISE(ABORT, 'refused by the test'); END"},
                      RefusedCase{"ChangedRow", true,
                                  "CREATE TRIGGER refuse BEFORE UPDATE ON tblFiles BEGIN "
                                  "SELECT RAISE(ABORT, 'refused by the test'); END"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddItemDialogTest, AnUnboundOrClosedCursorRefusesTheSave) {
  // The unbound round has to come first, because once Bind has run Data1 has had a cursor. The two
  // rounds must give different errors: one for an object not set and one for an object no longer
  // valid.
  for (const bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "closed" : "unbound");
    boxes_.Clear();
    if (bound) {
      Bind();
      Cursor().Close();
    }
    // The dialog of the first round has closed by the second, so this opens another one.
    frmAddItem& dialog = Open();
    Type(dialog, 0, "C:\\data\\x.mdb");
    Click(dialog.cmdOk(0));
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text,
              ErrorText(bound ? platform::err::kObjectInvalid : platform::err::kObjectNotSet));
    EXPECT_EQ(boxes_.Boxes()[0].title, "Add New Item");
    EXPECT_EQ(frmAddItem::OpenFor(owner_), nullptr);
  }
  EXPECT_TRUE(StoredFiles(fixture_).empty());
}

// --- Picking the file ---------------------------------------------------------------------

struct PickCase {
  // How the open-file dialog is answered and what must follow. returned is the result of
  // SelectDataFile, empty when nothing was chosen; fileNameAfter then remains the text typed
  // before.
  const char* name;
  std::function<void(RecordingFileDialog&)> answer;
  std::string returned;  // what SelectDataFile gives
  const char* fileNameAfter;
  std::vector<RecordingMessageBoxes::Box> boxes;
};

class PickFileTest : public AddItemDialogTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickFileTest, TheDotsButtonPutsTheChosenPathIntoFileNameOnly) {
  const PickCase& row = GetParam();
  frmAddItem& dialog = Open();
  // The boxes and an option are filled in so that a change to something other than File Name would
  // be seen.
  Type(dialog, 0, "typed by hand");
  Type(dialog, 1, "7");
  Type(dialog, 2, "notes");
  Click(dialog.Option1());
  // The answer is queued before the click, because the click shows the dialog and returns only
  // after it has been answered.
  row.answer(files_);

  Click(dialog.cmdOpen());

  ASSERT_EQ(files_.Showings().size(), 1u);
  EXPECT_EQ(files_.Showings()[0].title, "Select a Data File...");
  EXPECT_EQ(files_.Showings()[0].filter, "All Files(*.mdb)|*.mdb");
  EXPECT_EQ(dialog.Text1(0).text().toStdString(), row.fileNameAfter);
  EXPECT_EQ(dialog.Text1(1).text(), "7");
  EXPECT_EQ(dialog.Text1(2).text(), "notes");
  EXPECT_TRUE(dialog.Option1().isChecked());
  // The sizes have to agree before the loop indexes both lists together.
  ASSERT_EQ(boxes_.Boxes().size(), row.boxes.size());
  for (std::size_t i = 0; i < row.boxes.size(); ++i) {
    EXPECT_EQ(boxes_.Boxes()[i].text, row.boxes[i].text);
    EXPECT_EQ(boxes_.Boxes()[i].style, row.boxes[i].style);
    EXPECT_EQ(boxes_.Boxes()[i].title, row.boxes[i].title);
  }

  // SelectDataFile itself answers the same.
  boxes_.Clear();
  // The first showing has used up its answer, so the same one is queued again for the direct call.
  row.answer(files_);
  EXPECT_EQ(dialog.SelectDataFile(), row.returned);
  EXPECT_EQ(boxes_.Boxes().size(), row.boxes.size());
}

// A chosen name is taken even if no such file exists. A cancel and a failure both return an empty
// path and leave File Name alone; they differ only in the message box.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickFileTest,
    ::testing::Values(
        PickCase{"Confirmed",
                 [](RecordingFileDialog& f) { f.QueueFile("Q:\\data\\Sales.mdb"); },
                 "Q:\\data\\Sales.mdb",
                 "Q:\\data\\Sales.mdb",
                 {}},
        PickCase{"ConfirmedNameThatDoesNotExist",
                 [](RecordingFileDialog& f) { f.QueueFile("Q:\\nowhere\\new.mdb"); },
                 "Q:\\nowhere\\new.mdb",
                 "Q:\\nowhere\\new.mdb",
                 {}},
        PickCase{
            "Cancelled", [](RecordingFileDialog& f) { f.QueueCancel(); }, "", "typed by hand", {}},
        PickCase{"DialogFailed",
                 [](RecordingFileDialog& f) {
                   // The error carries a text of its own, but the box is expected to show the
                   // standard description for the number, without the "Error:" prefix and under
                   // the title "Quorrel".
                   f.QueueError(
                       platform::Error(platform::err::kInvalidProcedureCall, "no window system"));
                 },
                 "",
                 "typed by hand",
                 {{platform::StandardDescription(platform::err::kInvalidProcedureCall),
                   kExclamation, "Quorrel"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddItemDialogTest, TheNameChosenLastIsOfferedAgain) {
  frmAddItem& dialog = Open();
  files_.QueueFile("Q:\\data\\chosen.mdb");
  Click(dialog.cmdOpen());
  // Changed by hand since: the open-file dialog still offers its own last choice.
  Type(dialog, 0, "Q:\\elsewhere\\typed.mdb");
  files_.QueueCancel();
  Click(dialog.cmdOpen());
  // A cancel keeps the last choice too, and a dialog opened afresh shares it.
  Click(dialog.cmdOk(1));
  // The first dialog is really gone here, so what the next one offers cannot come from it. The
  // last choice is kept by the shared open-file dialog, which belongs to the owner.
  FlushDeletes();
  frmAddItem& again = Open();
  EXPECT_EQ(again.Text1(0).text(), "");
  files_.QueueFile("Q:\\data\\second.mdb");
  Click(again.cmdOpen());
  files_.QueueCancel();
  Click(again.cmdOpen());

  std::vector<std::string> offered;
  for (const auto& showing : files_.Showings())
    offered.push_back(showing.initialFileName);
  // Four showings: nothing to offer at first; then the chosen name, in spite of the typed one; the
  // same again after a cancel and in a new dialog; and last the second choice, which has replaced
  // it.
  EXPECT_EQ(offered, (std::vector<std::string>{"", "Q:\\data\\chosen.mdb", "Q:\\data\\chosen.mdb",
                                               "Q:\\data\\second.mdb"}));
}

// The open-file dialog opens in the folder of the file being edited, whatever name it offers.
struct FolderCase {
  // A typed file name and the folder that must be asked for. The name is a function because the
  // host path of the test drive is known only once the fixture exists.
  const char* name;
  std::function<std::string(const ControlDatabaseFixture&)> fileName;  // typed as File Name
  std::string folder;  // asked of the open-file dialog
};

class OpenFileFolderTest : public AddItemDialogTest,
                           public ::testing::WithParamInterface<FolderCase> {};

TEST_P(OpenFileFolderTest, IsTheFolderOfTheFileName) {
  frmAddItem& dialog = Open();
  files_.QueueFile("Q:\\data\\chosen.mdb");
  Click(dialog.cmdOpen());  // a name chosen before, to be offered again
  Type(dialog, 0, QString::fromStdString(GetParam().fileName(fixture_)));
  files_.QueueCancel();
  Click(dialog.cmdOpen());

  ASSERT_EQ(files_.Showings().size(), 2u);
  // Index 1 is the second showing; the first served only to leave a name behind. The folder
  // follows the typed name while the offered file name is still the earlier choice.
  EXPECT_EQ(files_.Showings()[1].initialDirectory, GetParam().folder);
  EXPECT_EQ(files_.Showings()[1].initialFileName, "Q:\\data\\chosen.mdb");
}

// The folder keeps its closing backslash, so "Q:\\x.mdb" gives "Q:\\". A host path inside the
// drive is turned into drive form first. A name without a folder, or none at all, asks for no
// folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFileFolderTest,
    ::testing::Values(
        FolderCase{"DrivePath", [](const auto&) { return std::string("Q:\\other\\x.mdb"); },
                   "Q:\\other\\"},
        FolderCase{"DriveRoot", [](const auto&) { return std::string("Q:\\x.mdb"); }, "Q:\\"},
        FolderCase{"HostPathInTheDrive",
                   [](const ControlDatabaseFixture& f) {
                     return (f.Drive().Root() / "other" / "x.mdb").string();
                   },
                   "Q:\\other\\"},
        FolderCase{"NameWithoutFolder", [](const auto&) { return std::string("x.mdb"); }, ""},
        FolderCase{"Empty", [](const auto&) { return std::string(); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A file name typed as the host writes it is stored as the drive path the run knows it by;
// everything else is stored as typed.
struct TypedNameCase {
  // What is typed and what the table must then hold. typed is a function for the same reason as in
  // FolderCase.
  const char* name;
  std::function<std::string(const ControlDatabaseFixture&)> typed;
  std::string stored;
};

class TypedFileNameTest : public AddItemDialogTest,
                          public ::testing::WithParamInterface<TypedNameCase> {};

TEST_P(TypedFileNameTest, IsStoredInDriveForm) {
  Bind();
  frmAddItem& dialog = Open();
  Type(dialog, 0, QString::fromStdString(GetParam().typed(fixture_)));
  Type(dialog, 1, "1");
  Click(dialog.cmdOk(0));

  EXPECT_TRUE(boxes_.Boxes().empty());
  const std::vector<StoredFile> stored = StoredFiles(fixture_);
  // Exactly one row, and the index below needs it to be there.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].dataFileName, GetParam().stored);
}

// Only an absolute host path is converted. Below the root of the test drive it becomes a Q: path,
// elsewhere a Z: path with the slashes turned: "/home/me/data/sales.mdb" gives
// "Z:\\home\\me\\data\\sales.mdb". The relative name keeps its slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedFileNameTest,
    ::testing::Values(
        TypedNameCase{"HostPathOutsideTheDrive",
                      [](const auto&) { return std::string("/home/me/data/sales.mdb"); },
                      "Z:\\home\\me\\data\\sales.mdb"},
        TypedNameCase{"HostPathInTheDrive",
                      [](const ControlDatabaseFixture& f) {
                        return (f.Drive().Root() / "data" / "sales.mdb").string();
                      },
                      "Q:\\data\\sales.mdb"},
        TypedNameCase{"DrivePath", [](const auto&) { return std::string("C:\\data\\sales.mdb"); },
                      "C:\\data\\sales.mdb"},
        TypedNameCase{"RelativeName", [](const auto&) { return std::string("data/sales.mdb"); },
                      "data/sales.mdb"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- One window, shown and closed -----------------------------------------------------------

TEST_F(AddItemDialogTest, ShowingItAgainBringsTheOpenDialogToTheFrontAsItIs) {
  InsertFile(fixture_, kFirst);
  Bind();
  frmAddItem& dialog = Open();
  dialog.EditItem();
  Type(dialog, 2, "changed but not saved");
  // The owner is brought to the front first; otherwise the dialog would still be active and the
  // second Show would have nothing to do.
  owner_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner_));

  frmAddItem& again = Open();

  EXPECT_EQ(&again, &dialog);
  // Counted among the owner's children as well, because a second dialog could exist even when Show
  // returns the first.
  EXPECT_EQ(owner_.findChildren<frmAddItem*>().size(), 1);
  EXPECT_EQ(again.Tag(), "EditMode");
  EXPECT_EQ(again.Text1(0).text(), "C:\\data\\first.mdb");
  EXPECT_EQ(again.Text1(2).text(), "changed but not saved");
  EXPECT_TRUE(again.Option1().isChecked());
  EXPECT_EQ(QApplication::activeWindow(), &again);
}

// A way to close the dialog and whether the typed change is then in the table.
struct CloseCase {
  const char* name;
  std::function<void(frmAddItem&)> close;
  bool saves;
};

class CloseTest : public AddItemDialogTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, ClosingDestroysTheDialogAndTheNextShowStartsAfresh) {
  const CloseCase& row = GetParam();
  InsertFile(fixture_, kFirst);
  Bind();
  frmAddItem& dialog = Open();
  dialog.EditItem();
  // An unsaved change, so that saving and discarding leave different rows behind.
  Type(dialog, 1, "9");
  QPointer<frmAddItem> watched(&dialog);

  row.close(dialog);
  // Shown again before the closed one is gone: a new one all the same.
  frmAddItem& fresh = Open();

  // This holds whether the closed dialog is still waiting for its deletion or has already gone
  // while Open was waiting, in which case watched gives null.
  EXPECT_NE(&fresh, watched.data());
  FlushDeletes();
  EXPECT_TRUE(watched.isNull());
  // The closed dialog was in edit mode with a row loaded. Finding the initial tag, empty boxes and
  // no option shows that none of that is carried over.
  EXPECT_EQ(fresh.Tag(), "Add Item Form");
  for (int box = 0; box < 3; ++box)
    EXPECT_EQ(fresh.Text1(box).text(), "") << box;
  EXPECT_FALSE(fresh.Option1().isChecked());
  EXPECT_FALSE(fresh.Option2().isChecked());
  EXPECT_EQ(QApplication::focusWidget(), &fresh.Text1(0));
  const StoredFile changed{"C:\\data\\first.mdb", "9", "first", -1};
  // The version becomes 9 only by Ok. Cancel and the close box leave the stored row as it was, and
  // neither asks about the lost change, since no box was shown.
  EXPECT_EQ(StoredFiles(fixture_), std::vector<StoredFile>{row.saves ? changed : kFirst});
  EXPECT_TRUE(boxes_.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseTest,
    ::testing::Values(
        CloseCase{"Ok", [](frmAddItem& d) { QTest::mouseClick(&d.cmdOk(0), Qt::LeftButton); },
                  true},
        CloseCase{"Cancel", [](frmAddItem& d) { QTest::mouseClick(&d.cmdOk(1), Qt::LeftButton); },
                  false},
        CloseCase{"CloseBox", [](frmAddItem& d) { d.close(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddItemDialogTest, AnIndexOutsideTheButtonsDoesNothing) {
  Bind();
  frmAddItem& dialog = Open();
  Type(dialog, 0, "C:\\data\\x.mdb");
  // The buttons are 0 and 1. The handler is called directly because no click could bring it one of
  // these numbers; it has to ignore them without saving or closing.
  for (int index : {-1, 2, 100})
    dialog.cmdOkClick(index);
  EXPECT_EQ(frmAddItem::OpenFor(owner_), &dialog);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(StoredFiles(fixture_).empty());
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(AddItemDialogTest, TheControlArraysHoldTheirElementsAndRefuseAnyOtherIndex) {
  frmAddItem& dialog = Open();
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(dialog.Text1(index).objectName(), QString("Text1(%1)").arg(index));
  for (int index = 0; index < 2; ++index)
    EXPECT_EQ(dialog.cmdOk(index).objectName(), QString("cmdOk(%1)").arg(index));
  // The lowest int is written as a subtraction because 2147483648 does not fit an int, so negating
  // it would not give an int constant. It stands beside -1 and the first index past the end.
  for (int index : {-1, 3, -2147483647 - 1})
    EXPECT_THROW(dialog.Text1(index), std::out_of_range) << index;
  for (int index : {-1, 2, -2147483647 - 1})
    EXPECT_THROW(dialog.cmdOk(index), std::out_of_range) << index;
}

TEST_F(AddItemDialogTest, TheDialogIsDestroyedWithItsOwner) {
  // An owner made for this test alone, as the fixture's is a member and must not be deleted by
  // hand.
  auto* owner = new QWidget;
  auto* data1 = new platform::DataControl(owner);
  auto* commonDialog1 = new platform::CommonDialog(owner);
  owner->show();
  QPointer<frmAddItem> dialog(&frmAddItem::Show(*data1, *commonDialog1, *owner));
  ASSERT_TRUE(dialog->isVisible());
  delete owner;
  // Asked without FlushDeletes: Qt deletes children inside the parent's destructor, so the dialog
  // has to be gone at once.
  EXPECT_TRUE(dialog.isNull());
}

}  // namespace
}  // namespace quorrel::test
