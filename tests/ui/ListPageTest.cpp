// The list page in the real main window: Add, Edit, Delete and the double click, the grid's
// own edits, and the entry dialog working on the list while the user keeps using it.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/Recordset.h"
#include "platform/toolkit/CommonDialog.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/HelpSystem.h"
#include "platform/toolkit/HelpWindow.h"
#include "platform/toolkit/MessageBox.h"
#include "tests/ui/StoredFiles.h"
#include "tests/ui/WizardFixture.h"
#include "ui/ListPage.h"

namespace quorrel::test {
namespace {

using quorrel::test::PrintTo;

using platform::msgbox::kExclamation;
using platform::msgbox::kNo;
using platform::msgbox::kYes;

// Exercises the list page from outside: mouse and key events go to the window, its grid and the
// entry dialog, and the results are read back from the grid, from the cursor behind it and from
// the stored table. SetUp inserts three rows before the page opens, and the tests name those rows
// by their zero-based position. Message boxes are recorded in boxes_, so an answer has to be
// queued before the press that asks for it. The entry dialog does not block the main window, which
// lets a test move the list, delete a row or start a run while the dialog stays open, then press
// its OK. The parameterized suites share one body per action and take their rows, answers and
// expected table from a case struct.
constexpr int kNameColumn = 1;
// Columns count from zero, as CellText and the model's index take them.
constexpr int kVersionColumn = 3;
constexpr int kIncludeColumn = 4;

// The last value is the include flag: -1 reads as "Yes" in the grid and checks Option1 in the
// dialog, 0 checks Option2.
const StoredFile kA{"C:\\data\\a.mdb", "1", "first", -1};
const StoredFile kB{"C:\\data\\b.mdb", "2", "second", 0};
// The Null description matters: the dialog shows it as a single space, which
// DoubleClickOnNullDescription expects.
const StoredFile kC{"C:\\data\\c.mdb", "3", std::nullopt, -1};

// Builds the text by joining "Error:" and the standard description without a space between them,
// so a comparison with a box is exact.
std::string ErrorText(std::int32_t number) {
  return "Error:" + platform::StandardDescription(number);
}

// The list page over the three rows above, entered from page 1.
class ListPageTest : public WizardTest {
 public:
  // Inserts the rows first, so that the page lists them when it opens. The window must then be
  // active, because TypeIntoCurrentCell finds the cell editor through QApplication::focusWidget(),
  // which needs an active window.
  void SetUp() override {
    for (const StoredFile& file : {kA, kB, kC})
      InsertFile(fixture_, file);
    OpenAt("Page2");
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  // Public, like the rest of the fixture, because the free functions and lambdas in the case
  // tables work through a ListPageTest reference.
  platform::DBGrid& Grid() { return window_->DBGrid1(); }
  // Reads the names from the grid's cells, not from the table, so a test can check that the two
  // agree.
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (int row = 0; row < Grid().RowCount(); ++row)
      names.push_back(Grid().CellText(row, kNameColumn).toStdString());
    return names;
  }
  // Replaces the text. Without clear() the keys would be added to what the dialog loaded: "1" and
  // "1.5" would end as "11.5".
  static void Type(QLineEdit& box, const QString& text) {
    box.clear();
    QTest::keyClicks(&box, text);
  }
  // Types into the grid's current cell (the first key opens the editor) and presses Enter.
  void TypeIntoCurrentCell(const QString& text) {
    // The text must not be empty, since its first character is sent to the grid itself. For "9.9"
    // the grid gets "9" and opens the editor, the editor gets ".9", and Return commits the cell.
    QTest::keyClick(&Grid(), text.front().toLatin1());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // Focus still on the grid means that the key opened no editor. A failed ASSERT leaves this
    // helper but not the test that called it.
    ASSERT_NE(editor, &Grid()) << "no cell editor opened";
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    // Handles pending events before the caller looks at the grid or the table.
    QCoreApplication::processEvents();
  }
  // Counts the boxes since the start of the test or the last boxes_.Clear(), so a test that has
  // already answered a question must clear first. The ASSERT on the count keeps the indexing below
  // within range.
  void ExpectOneBox(const std::string& text, int style, const std::string& title) {
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, text);
    EXPECT_EQ(boxes_.Boxes()[0].style, style);
    EXPECT_EQ(boxes_.Boxes()[0].title, title);
  }
};

// --- Add ----------------------------------------------------------------------------------

TEST_F(ListPageTest, AddOpensTheEntryDialogAndItsOkShowsTheNewRowInTheListAtOnce) {
  // Makes row 1 current, so that the check on CurrentRow at the end can tell whether adding a row
  // moved the selection.
  ClickListRow(1);
  Press("cmdAdd(0)");

  frmAddItem* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->isWindow());
  EXPECT_EQ(dialog->parentWidget(), window_.get());
  // The Tag tells the dialog's mode: "Add Item Form" when adding, "EditMode" once a row has been
  // loaded.
  EXPECT_EQ(dialog->Tag(), "Add Item Form");
  EXPECT_EQ(dialog->Text1(0).text(), "");
  Type(dialog->Text1(0), "C:\\data\\new.mdb");
  Type(dialog->Text1(1), "4");
  QTest::mouseClick(&dialog->Option1(), Qt::LeftButton);
  QTest::mouseClick(&dialog->cmdOk(0), Qt::LeftButton);

  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(Dialog(), nullptr);
  ASSERT_EQ(Grid().RowCount(), 4);
  EXPECT_EQ(Grid().CellText(3, kNameColumn), "C:\\data\\new.mdb");
  EXPECT_EQ(Grid().CellText(3, kVersionColumn), "4");
  EXPECT_EQ(Grid().CellText(3, kIncludeColumn), "Yes");
  // The new row appears at position 3, yet the user's place stays on row 1.
  EXPECT_EQ(Grid().CurrentRow(), 1);
  // The description box was left untouched and is stored as an empty string, not as Null. The -1
  // comes from the click on Option1.
  EXPECT_EQ(StoredFiles(fixture_).back(), (StoredFile{"C:\\data\\new.mdb", "4", "", -1}));
}

// No row is clicked first, so Edit loads row 0, which is kA. The unsaved description then shows
// whether Add reset the dialog: a reload or a switch to add mode would wipe it.
TEST_F(ListPageTest, AddWhileTheDialogIsOpenInEditModeLeavesItAsItIs) {
  Press("cmdAdd(2)");
  frmAddItem* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  Type(dialog->Text1(2), "typed, not saved");
  window_->activateWindow();

  Press("cmdAdd(0)");

  EXPECT_EQ(Dialog(), dialog);
  // Together with the same pointer above, this rules out a second dialog hidden behind the first.
  EXPECT_EQ(window_->findChildren<frmAddItem*>().size(), 1);
  EXPECT_EQ(dialog->Tag(), "EditMode");
  EXPECT_EQ(dialog->Text1(0).text(), "C:\\data\\a.mdb");
  EXPECT_EQ(dialog->Text1(2).text(), "typed, not saved");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// --- Edit and the double click ------------------------------------------------------------

struct EditCase {
  const char* name;
  bool doubleClick;  // the grid's gesture instead of the Edit button
  int row;
  const char* fileName;
  // What the dialog shows, not what is stored: " " stands for the Null description of kC.
  const char* description;
  // True expects Option1 checked and Option2 clear; false expects the reverse.
  bool yes;
};

class EditTest : public ListPageTest, public ::testing::WithParamInterface<EditCase> {
 public:
  // Runs either gesture on the same row, so both tests below hold the button and the double click
  // to the same result.
  void Edit(const EditCase& row) {
    if (row.doubleClick) {
      DoubleClickListRow(row.row);
    } else {
      ClickListRow(row.row);
      Press("cmdAdd(2)");
    }
  }
};

TEST_P(EditTest, LoadsTheChosenRowIntoTheDialogInEditMode) {
  const EditCase& row = GetParam();
  Edit(row);

  EXPECT_TRUE(boxes_.Boxes().empty());
  frmAddItem* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->Tag(), "EditMode");
  EXPECT_EQ(dialog->Text1(0).text().toStdString(), row.fileName);
  EXPECT_EQ(dialog->Text1(2).text().toStdString(), row.description);
  EXPECT_EQ(dialog->Option1().isChecked(), row.yes);
  EXPECT_EQ(dialog->Option2().isChecked(), !row.yes);
  // Loading a row into the dialog must leave that row current in the grid.
  EXPECT_EQ(Grid().CurrentRow(), row.row);
}

// Opens the dialog on a different row before the edit under test: row 2 if the case is about row
// 0, otherwise row 0. The file name therefore has to change, and a dialog that kept its old
// contents would fail.
TEST_P(EditTest, EditingAgainWhileTheDialogIsOpenReloadsItWithTheRowCurrentNow) {
  const EditCase& row = GetParam();
  DoubleClickListRow(row.row == 0 ? 2 : 0);
  ASSERT_NE(Dialog(), nullptr);
  frmAddItem* first = Dialog();
  window_->activateWindow();

  Edit(row);

  // The open dialog is reused, not replaced by a new one.
  EXPECT_EQ(Dialog(), first);
  EXPECT_EQ(first->Text1(0).text().toStdString(), row.fileName);
  EXPECT_EQ(first->Option1().isChecked(), row.yes);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditTest,
    ::testing::Values(
        EditCase{"ButtonOnFirstRow", false, 0, "C:\\data\\a.mdb", "first", true},
        EditCase{"ButtonOnSecondRow", false, 1, "C:\\data\\b.mdb", "second", false},
        EditCase{"DoubleClickOnSecondRow", true, 1, "C:\\data\\b.mdb", "second", false},
        EditCase{"DoubleClickOnNullDescription", true, 2, "C:\\data\\c.mdb", " ", true}),
    CaseName());

struct EditFailureCase {
  const char* name;
  bool doubleClick;
  bool emptyList;  // else: a row added in the grid with a name only (Null Version)
  std::int32_t error;
};

class EditFailureTest : public ListPageTest,
                        public ::testing::WithParamInterface<EditFailureCase> {};

// Brings the list into a state in which Edit has nothing it can load, either no row at all or a
// row whose version is Null. The dialog still opens, but its Tag shows that it did not enter edit
// mode.
TEST_P(EditFailureTest, TheDialogReportsTheRowItCannotLoadAndStaysOpenInAddMode) {
  const EditFailureCase& row = GetParam();
  int target = 0;
  if (row.emptyList) {
    // The delete goes straight to the table, so the page is left and entered again to make the
    // grid show it. The row count of 0 is asserted below.
    ExecuteSql(fixture_, "DELETE FROM tblFiles");
    Press("cmdBack");
    Press("cmdNext");
  } else {
    ClickListRow(Grid().RowCount());
    TypeIntoCurrentCell("C:\\grid.mdb");
    target = 3;
    ASSERT_EQ(Grid().RowCount(), 4);
  }
  ASSERT_EQ(Grid().RowCount(), row.emptyList ? 0 : 4);

  if (row.doubleClick) {
    ASSERT_FALSE(row.emptyList) << "nothing to double-click";
    DoubleClickListRow(target);
  } else {
    if (!row.emptyList)
      ClickListRow(target);
    Press("cmdAdd(2)");
  }

  ExpectOneBox(ErrorText(row.error), kExclamation, "Edit Item");
  frmAddItem* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->Tag(), "Add Item Form");
}

INSTANTIATE_TEST_SUITE_P(Cases, EditFailureTest,
                         ::testing::Values(EditFailureCase{"EditOnAnEmptyList", false, true,
                                                           platform::err::kNoCurrentRecord},
                                           EditFailureCase{"EditOnARowWithoutVersion", false, false,
                                                           platform::err::kInvalidUseOfNull},
                                           EditFailureCase{"DoubleClickOnARowWithoutVersion", true,
                                                           false,
                                                           platform::err::kInvalidUseOfNull}),
                         CaseName());

// --- The dialog keeps to the row it loaded ------------------------------------------------

TEST_F(ListPageTest, OkInEditModeSavesToTheLoadedRowAfterTheUserChoseAnother) {
  // Loads row 0, the current row, since nothing was clicked.
  Press("cmdAdd(2)");
  frmAddItem* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  Type(dialog->Text1(1), "1.5");
  // Moves the current row away while the dialog holds kA. If OK saved to the current row, version
  // 1.5 would land on kC, which the last check would show.
  ClickListRow(2);
  ASSERT_EQ(Grid().CurrentRow(), 2);

  QTest::mouseClick(&dialog->cmdOk(0), Qt::LeftButton);

  EXPECT_TRUE(boxes_.Boxes().empty());
  const StoredFile changed{"C:\\data\\a.mdb", "1.5", "first", -1};
  EXPECT_EQ(StoredFiles(fixture_), (std::vector<StoredFile>{changed, kB, kC}));
  EXPECT_EQ(Grid().CellText(0, kVersionColumn), "1.5");
  EXPECT_EQ(Grid().CellText(2, kVersionColumn), "3");
}

TEST_F(ListPageTest, OkInEditModeRefusesWhenTheLoadedRowWasDeleted) {
  ClickListRow(1);
  Press("cmdAdd(2)");
  frmAddItem* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  Type(dialog->Text1(1), "2.5");
  window_->activateWindow();
  // Queued before the press because Delete asks for confirmation and needs its answer at once.
  boxes_.QueueAnswer(kYes);
  // Deletes the current row, still row 1, which is the very row the dialog has loaded.
  Press("cmdAdd(1)");
  ASSERT_EQ(StoredFiles(fixture_), (std::vector<StoredFile>{kA, kC}));
  // Drops the delete question, so that ExpectOneBox counts just the refusal from OK.
  boxes_.Clear();

  QTest::mouseClick(&dialog->cmdOk(0), Qt::LeftButton);

  ExpectOneBox(
      "Error:The database entry opened for editing is no longer in the list; nothing was saved.",
      kExclamation, "Add New Item");
  EXPECT_EQ(StoredFiles(fixture_), (std::vector<StoredFile>{kA, kC}));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"C:\\data\\a.mdb", "C:\\data\\c.mdb"}));
  // The dialog closes even though nothing was saved.
  EXPECT_EQ(Dialog(), nullptr);
}

// A run closes Data1's cursor; the list page, shown again, binds it afresh, and a dialog left
// open across the run still saves to the row it loaded.
TEST_F(ListPageTest, ADialogOpenAcrossARunSavesToItsRowOnceTheListIsShownAgain) {
  duringRun_ = [](frmQuorrel& window) { window.Data1().Recordset().Close(); };
  ClickListRow(1);
  Press("cmdAdd(2)");
  frmAddItem* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  Type(dialog->Text1(1), "2.5");
  Press("cmdNext");
  Press("cmdBegin");
  // Confirms that the run really closed the cursor; otherwise the save below would prove nothing
  // about binding it again.
  ASSERT_FALSE(Cursor().IsOpen());
  Press("cmdBack");
  ASSERT_EQ(window_->Tag(), "Page2");
  ASSERT_TRUE(Cursor().IsOpen());
  EXPECT_EQ(Grid().RowCount(), 3);

  QTest::mouseClick(&dialog->cmdOk(0), Qt::LeftButton);

  EXPECT_TRUE(boxes_.Boxes().empty());
  // The version alone changes. The description and the 0 flag must come through the run as they
  // were loaded.
  const StoredFile changed{"C:\\data\\b.mdb", "2.5", "second", 0};
  EXPECT_EQ(StoredFiles(fixture_), (std::vector<StoredFile>{kA, changed, kC}));
  EXPECT_EQ(Grid().CellText(1, kVersionColumn), "2.5");
}

// --- Delete -------------------------------------------------------------------------------

struct DeleteCase {
  const char* name;
  int row;
  int answer;
  // The whole table expected afterwards, in order; the grid is compared with the same list.
  std::vector<StoredFile> stored;
  int currentAfter;  // the grid's and the cursor's current row; -1 none
};

class DeleteTest : public ListPageTest, public ::testing::WithParamInterface<DeleteCase> {};

// The case gives the row to make current and the answer. The table, the grid and the cursor are
// then all compared, because a delete could reach one and miss another.
TEST_P(DeleteTest, AsksAndOnYesDeletesTheCurrentRowAndMovesToTheNext) {
  const DeleteCase& row = GetParam();
  ClickListRow(row.row);
  boxes_.QueueAnswer(row.answer);

  Press("cmdAdd(1)");

  ExpectOneBox("Are you sure you want to delete this record?", 36, "Confirm Delete");
  EXPECT_EQ(StoredFiles(fixture_), row.stored);
  // Asserted, so that the loop below indexes only rows that `stored` has.
  ASSERT_EQ(Grid().RowCount(), static_cast<int>(row.stored.size()));
  for (int i = 0; i < Grid().RowCount(); ++i) {
    EXPECT_EQ(Grid().CellText(i, kNameColumn).toStdString(),
              *row.stored[static_cast<std::size_t>(i)].dataFileName);
  }
  // The row after the deleted one takes its place: deleting row 1 of three leaves kC current at
  // position 1. After the last row nothing follows, so grid and cursor both report -1 and the
  // cursor stands at Eof.
  EXPECT_EQ(Grid().CurrentRow(), row.currentAfter);
  EXPECT_EQ(Cursor().AbsolutePosition(), row.currentAfter);
  EXPECT_EQ(Cursor().Eof(), row.currentAfter < 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteTest,
    ::testing::Values(DeleteCase{"YesOnTheMiddleRow", 1, kYes, {kA, kC}, 1},
                      DeleteCase{"YesOnTheFirstRow", 0, kYes, {kB, kC}, 0},
                      DeleteCase{"YesOnTheLastRowLeavesNoCurrentRow", 2, kYes, {kA, kB}, -1},
                      DeleteCase{"NoChangesNothing", 1, kNo, {kA, kB, kC}, 1}),
    CaseName());

TEST_F(ListPageTest, DeletingEveryRowInTurnEmptiesTheList) {
  // A default answer serves all three presses, where QueueAnswer would have to be called for each
  // question.
  boxes_.SetDefaultAnswer(kYes);
  // One click is enough. After each delete the next row moves up to position 0 and is current,
  // ready for the following press.
  ClickListRow(0);
  for (int i = 0; i < 3; ++i)
    Press("cmdAdd(1)");
  EXPECT_EQ(boxes_.Boxes().size(), 3u);
  EXPECT_TRUE(StoredFiles(fixture_).empty());
  EXPECT_EQ(Grid().RowCount(), 0);
  EXPECT_EQ(Grid().CurrentRow(), -1);
}

struct DeleteFailureCase {
  const char* name;
  // Runs on the ready fixture and sets up the state in which the delete must fail.
  std::function<void(ListPageTest&)> arrange;
  std::int32_t error;
};

class DeleteFailureTest : public ListPageTest,
                          public ::testing::WithParamInterface<DeleteFailureCase> {};

TEST_P(DeleteFailureTest, ReportsTheFailureAndLeavesTheListAsItWas) {
  const DeleteFailureCase& row = GetParam();
  row.arrange(*this);
  // Taken after arrange, since EmptyTheList changes the table itself.
  const std::vector<StoredFile> before = StoredFiles(fixture_);
  boxes_.QueueAnswer(kYes);

  // Calls the handler directly, because RunClosingTheCursor ends on a later page, away from the
  // list page's buttons.
  window_->FrameSelectFiles().AddButtonClick(1);

  // The question comes first even when there is no row to delete; the error follows once Yes is
  // given.
  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Confirm Delete");
  EXPECT_EQ(boxes_.Boxes()[1].text, ErrorText(row.error));
  EXPECT_EQ(boxes_.Boxes()[1].style, kExclamation);
  EXPECT_EQ(boxes_.Boxes()[1].title, "Quorrel");
  EXPECT_EQ(StoredFiles(fixture_), before);
}

// Deletes behind the page's back, then leaves and enters it again so that the cursor sees the
// empty table.
void EmptyTheList(ListPageTest& t) {
  ExecuteSql(t.fixture_, "DELETE FROM tblFiles");
  t.Press("cmdBack");
  t.Press("cmdNext");
}

// MoveNext from the last row leaves no current record although the table still has three rows.
void StandPastTheLastRow(ListPageTest& t) {
  t.Cursor().MoveLast();
  t.Cursor().MoveNext();
}

// Leaves the list page for the run, and the hook closes Data1's cursor on the way. Going back
// would open it again, so the case stays where the run ended.
void RunClosingTheCursor(ListPageTest& t) {
  t.duringRun_ = [](frmQuorrel& window) { window.Data1().Recordset().Close(); };
  t.Press("cmdNext");
  t.Press("cmdBegin");
}

const DeleteFailureCase kDeleteFailures[] = {
    {"EmptyList", EmptyTheList, platform::err::kNoCurrentRecord},
    {"PastTheLastRow", StandPastTheLastRow, platform::err::kNoCurrentRecord},
    {"CursorClosedByARun", RunClosingTheCursor, platform::err::kObjectInvalid},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeleteFailureTest, ::testing::ValuesIn(kDeleteFailures),
                         CaseName());

// The valid indexes are 0 to 2: add, delete and edit. The values chosen lie just below, just above
// and far outside that range.
TEST_F(ListPageTest, AnIndexOutsideTheArrayDoesNothing) {
  for (int index : {-1, 3, 99})
    window_->FrameSelectFiles().AddButtonClick(index);
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(StoredFiles(fixture_), (std::vector<StoredFile>{kA, kB, kC}));
}

TEST_F(ListPageTest, TheControlArrayHoldsItsThreeButtonsAndRefusesAnyOtherIndex) {
  ListPage& page = window_->FrameSelectFiles();
  for (int index = 0; index < 3; ++index) {
    EXPECT_EQ(page.cmdAdd(index).objectName(), QString("cmdAdd(%1)").arg(index));
  }
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, so its
  // negation would have a wider type.
  for (int index : {-1, 3, -2147483647 - 1})
    EXPECT_THROW(page.cmdAdd(index), std::out_of_range) << index;
}

// --- The grid's own edits -------------------------------------------------------------------

struct GridEditCase {
  const char* name;
  std::function<void(ListPageTest&)> edit;
  std::vector<StoredFile> stored;
};

class GridEditTest : public ListPageTest, public ::testing::WithParamInterface<GridEditCase> {};

// Edits made in the grid reach the table with no dialog and no question. RowCount leaves out the
// line for a new record, so it must equal the number of stored rows, as must the cursor's
// RecordCount.
TEST_P(GridEditTest, WritesThroughData1WithoutTheProgramsCode) {
  const GridEditCase& row = GetParam();
  row.edit(*this);
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(StoredFiles(fixture_), row.stored);
  EXPECT_EQ(Grid().RowCount(), static_cast<int>(row.stored.size()));
  EXPECT_EQ(Cursor().RecordCount(), static_cast<int>(row.stored.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridEditTest,
    ::testing::Values(
        GridEditCase{
            "CellEdit",
            [](ListPageTest& t) {
              // Clicks the version cell itself, since typing goes to the current cell.
              QTest::mouseClick(
                  t.Grid().viewport(), Qt::LeftButton, {},
                  t.Grid().visualRect(t.Grid().model()->index(1, kVersionColumn)).center());
              t.TypeIntoCurrentCell("9.9");
            },
            {kA, {"C:\\data\\b.mdb", "9.9", "second", 0}, kC}},
        GridEditCase{"NewRow",
                     [](ListPageTest& t) {
                       t.ClickListRow(t.Grid().RowCount());
                       // Fills in the file name alone; the other columns are stored as Null, not
                       // as empty text.
                       t.TypeIntoCurrentCell("C:\\typed.mdb");
                     },
                     {kA, kB, kC, {"C:\\typed.mdb", std::nullopt, std::nullopt, std::nullopt}}},
        GridEditCase{"DeleteKey",
                     [](ListPageTest& t) {
                       t.ClickListRow(0);
                       // Unlike the Delete button, the key asks nothing, which the check for no
                       // boxes confirms.
                       QTest::keyClick(&t.Grid(), Qt::Key_Delete);
                     },
                     {kB, kC}}),
    CaseName());

// --- The dialog and the main window -------------------------------------------------------

TEST_F(ListPageTest, ClosingTheMainWindowClosesTheDialogWithIt) {
  Press("cmdAdd(0)");
  // A QPointer turns null when its object is destroyed, so the test can tell a hidden dialog from
  // a deleted one.
  QPointer<frmAddItem> dialog(Dialog());
  ASSERT_FALSE(dialog.isNull());
  ASSERT_TRUE(dialog->isVisible());

  Press("cmdCancel");

  EXPECT_FALSE(window_->isVisible());
  // Closing hides the dialog, but the object lives until FlushDeletes runs the deferred deletion.
  ASSERT_FALSE(dialog.isNull());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(Dialog(), nullptr);
  FlushDeletes();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(StoredFiles(fixture_), (std::vector<StoredFile>{kA, kB, kC}));
}

// F1 anywhere in the dialog opens the dialog's topic: none of its controls has a number of
// its own.
TEST_F(ListPageTest, F1InTheDialogOpensItsHelpTopic) {
  // The help file has to be in the program directory before F1 is pressed.
  std::filesystem::copy_file(QUORREL_HELP_FILE, fixture_.HostProgramDirectory() / "QUORREL.HLP");
  Press("cmdAdd(0)");
  frmAddItem* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  // Two text boxes, a push button and an option button stand for the kinds of control that can
  // have the focus.
  for (QWidget* focus : std::initializer_list<QWidget*>{&dialog->Text1(0), &dialog->Text1(2),
                                                        &dialog->cmdOpen(), &dialog->Option2()}) {
    SCOPED_TRACE(focus->objectName().toStdString());
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_F1);
    platform::HelpWindow* help = platform::HelpSystem::Instance().Window();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Topic(), 40);
    EXPECT_FALSE(help->TopicTitle().isEmpty()) << "no topic 40 in the help file";
    help->close();
    // The help window took over, so the dialog must be active again before the next control gets
    // the focus and the key.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  }
}

TEST_F(ListPageTest, TheDotsButtonUsesTheMainWindowsOpenFileDialog) {
  Press("cmdAdd(0)");
  ASSERT_NE(Dialog(), nullptr);
  // Queued before the click, which takes this file as the user's choice.
  files_.QueueFile("Q:\\data\\picked.mdb");
  QTest::mouseClick(&Dialog()->cmdOpen(), Qt::LeftButton);
  EXPECT_EQ(Dialog()->Text1(0).text(), "Q:\\data\\picked.mdb");
  // The choice also remains in the main window's own CommonDialog1, which shows that the entry
  // dialog borrowed it.
  EXPECT_EQ(window_->CommonDialog1().FileName(), "Q:\\data\\picked.mdb");
  EXPECT_EQ(window_->CommonDialog1().DialogTitle(), "Select a Data File...");
}

}  // namespace
}  // namespace quorrel::test
