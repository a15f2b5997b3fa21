// The results page in the real main window: the log as the query gives it, and Clear Log
// with its confirmation from every place it can be pressed.
#include <QHeaderView>
#include <QLocale>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/MessageBox.h"
#include "tests/ui/StoredFiles.h"
#include "tests/ui/WizardFixture.h"

namespace quorrel::test {
namespace {

using quorrel::test::PrintTo;

using platform::msgbox::kNo;
using platform::msgbox::kYes;

// Checks the log page against rows written straight into tblLog. The grid has to show them in the
// order they were written, with dates in the locale the fixture sets, and take them up again at a
// new visit. Clear Log is then tried by button and by Escape, from page 4 and from earlier pages
// once page 4 has been shown. A case walks to its page, queues the answer and compares the boxes,
// the table and the grid.
struct LogRow {
  const char* fileName;
  const char* action;
  const char* outcome;
  const char* logDateTime;
};

// Out of time order on purpose: the query orders by when rows were written, not by their
// time stamps.
constexpr LogRow kLog[] = {
    {"C:\\data\\a.mdb", "Repair", "Ok", "2024-03-05 14:07:09"},
    {"C:\\data\\a.mdb", "Compact", "Ok", "2024-03-06 00:00:00"},
    {"C:\\data\\b.mdb", "Error 53: File not found", "Failed", "2024-03-04 09:30:00"},
};

class ResultsPageTest : public WizardTest {
 public:
  // The expected date texts, such as "3/5/24 2:07:09 PM", are those of US English, so the default
  // locale is fixed before a test opens the window.
  ResultsPageTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  // The default locale belongs to the whole process, so it is put back for the tests that follow.
  ~ResultsPageTest() override { QLocale::setDefault(QLocale::system()); }

  // Inserts in the order of kLog, which is the order the grid must show. The values are pasted
  // between single quotes, so kLog must not contain one.
  void WriteLog() {
    for (const LogRow& row : kLog) {
      ExecuteSql(fixture_, std::string("INSERT INTO tblLog (FileName, Action, Outcome, "
                                       "LogDateTime) VALUES ('") +
                               row.fileName + "', '" + row.action + "', '" + row.outcome + "', '" +
                               row.logDateTime + "')");
    }
  }
  platform::DBGrid& Grid() { return window_->DBGrid2(); }
  // Collects the cells as displayed text, dates included, for the four columns of the log.
  std::vector<std::vector<std::string>> GridRows() {
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < Grid().RowCount(); ++row) {
      std::vector<std::string> cells;
      for (int column = 0; column < 4; ++column)
        cells.push_back(Grid().CellText(row, column).toStdString());
      rows.push_back(std::move(cells));
    }
    return rows;
  }
};

TEST_F(ResultsPageTest, ShowsTheLogInTheQuerysOrderWithItsColumns) {
  WriteLog();
  OpenAt("Page4");

  std::vector<std::string> captions;
  for (int column = 0; column < Grid().model()->columnCount(); ++column) {
    captions.push_back(Grid().model()->headerData(column, Qt::Horizontal).toString().toStdString());
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Date Time", "File Name", "Action", "Outcome"}));
  // The row of March 4 comes last because it was written last; sorting by time stamp would put it
  // first.
  const std::vector<std::vector<std::string>> expected = {
      {"3/5/24 2:07:09 PM", "C:\\data\\a.mdb", "Repair", "Ok"},
      // Midnight: the date alone.
      {"3/6/24", "C:\\data\\a.mdb", "Compact", "Ok"},
      {"3/4/24 9:30:00 AM", "C:\\data\\b.mdb", "Error 53: File not found", "Failed"},
  };
  EXPECT_EQ(GridRows(), expected);
  // The log grid offers no line for typing a new record, unlike the list grid.
  EXPECT_FALSE(Grid().HasNewRow());
}

TEST_F(ResultsPageTest, AnEmptyLogShowsTheHeadersAndNoRows) {
  OpenAt("Page4");
  EXPECT_EQ(Grid().RowCount(), 0);
  // The model's own count is checked too, since it would include a line for a new record.
  EXPECT_EQ(Grid().model()->rowCount(), 0);
  EXPECT_EQ(Grid().model()->columnCount(), 4);
  EXPECT_FALSE(Grid().horizontalHeader()->isHidden());
  EXPECT_EQ(Grid().model()->headerData(0, Qt::Horizontal).toString(), "Date Time");
}

struct ClearCase {
  const char* name;
  const char* page;  // where Clear Log is pressed, after page 4 was visited
  // True presses Escape instead of the Clear Log button; both must lead to the same question.
  bool byEscape;
  int answer;
};

class ClearLogTest : public ResultsPageTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearLogTest, AsksAndOnYesClearsTheLogAndTheGrid) {
  const ClearCase& row = GetParam();
  WriteLog();
  OpenAt("Page4");
  // Steps back from page 4, so a case's page must be page 4 or one before it, or the loop would
  // not end.
  while (window_->Tag() != row.page)
    Press("cmdBack");
  // The grid keeps its three rows while its page is hidden, so a later count of 0 is the work of
  // Clear Log.
  ASSERT_EQ(Grid().RowCount(), 3);
  boxes_.QueueAnswer(row.answer);

  if (row.byEscape) {
    PressEscape();
  } else {
    Press("cmdClearLog");
  }

  ASSERT_GE(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "Are You Sure You Whould Like To Clear The Log Table ?");
  EXPECT_EQ(boxes_.Boxes()[0].style, 20);
  EXPECT_EQ(boxes_.Boxes()[0].title, "Confim Record Delete");
  // Prints the last box's text on failure, which shows the message if clearing raised an error
  // after the question.
  EXPECT_EQ(boxes_.Boxes().size(), 1u) << boxes_.Boxes().back().text;
  const bool cleared = row.answer == kYes;
  EXPECT_EQ(LogFileNames(fixture_).size(), cleared ? 0u : 3u);
  // Data2 is refreshed whether or not its page is shown.
  EXPECT_EQ(Grid().RowCount(), cleared ? 0 : 3);
  // Clearing, or declining to, leaves the user on the same page.
  EXPECT_EQ(window_->Tag(), row.page);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearLogTest,
                         ::testing::Values(ClearCase{"Page4Yes", "Page4", false, kYes},
                                           ClearCase{"Page4No", "Page4", false, kNo},
                                           ClearCase{"Page1AfterPage4Yes", "Page1", false, kYes},
                                           ClearCase{"Page2AfterPage4No", "Page2", false, kNo},
                                           ClearCase{"EscOnPage4Yes", "Page4", true, kYes},
                                           ClearCase{"EscOnPage3AfterPage4Yes", "Page3", true,
                                                     kYes},
                                           ClearCase{"EscOnPage4No", "Page4", true, kNo}),
                         CaseName());

// Escape on page 3 asks its question just after page 4 has been shown, as EscOnPage3AfterPage4Yes
// covers. Here page 4 was not reached, so no box appears and all three log rows remain.
TEST_F(ResultsPageTest, EscBeforePage4WasShownAsksNothing) {
  WriteLog();
  OpenAt("Page3");
  PressEscape();
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(LogFileNames(fixture_).size(), 3u);
}

// Rows written while the page is hidden show at the next visit, or when Clear Log refreshes.
TEST_F(ResultsPageTest, EachVisitShowsTheLogAsItIsThen) {
  // The first visit binds the grid to an empty log. The rows are written after stepping back, so
  // the count of 3 can come only from the second visit reading the log again.
  OpenAt("Page4");
  EXPECT_EQ(Grid().RowCount(), 0);
  Press("cmdBack");
  WriteLog();
  Press("cmdNext");
  EXPECT_EQ(Grid().RowCount(), 3);
}

}  // namespace
}  // namespace quorrel::test
