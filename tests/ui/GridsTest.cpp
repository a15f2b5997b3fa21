// The two grids of the main window as the user reads them: how their lines divide rows and
// columns, where a path too long for its cell is cut, and the whole text of every cell as
// its tooltip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <string>

#include "platform/toolkit/DBGrid.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/StoredFiles.h"
#include "tests/ui/WizardFixture.h"

namespace quorrel::test {
namespace {

using quorrel::test::PrintTo;
using Style = platform::DBGrid::DividerStyle;

const std::string kLongPath = "C:\\data\\" + std::string(70, 'x') + "\\sales.mdb";

struct GridCase {
  const char* name;
  const char* page;
  const char* grid;
  int fileNameColumn;
  Style rows;
  Style columns;
};

class ProgramGridTest : public WizardTest, public ::testing::WithParamInterface<GridCase> {
 protected:
  // The whole text of the first row's file name, shown as the tooltip of its cell.
  QString TooltipOfTheFileName(platform::DBGrid& grid) {
    QToolTip::hideText();
    EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
    const QPoint place =
        grid.visualRect(grid.model()->index(0, GetParam().fileNameColumn)).center();
    QHelpEvent help(QEvent::ToolTip, place, grid.viewport()->mapToGlobal(place));
    QApplication::sendEvent(grid.viewport(), &help);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
  }
};

TEST_P(ProgramGridTest, DividesCutsAndShowsTheWholeTextAsTheLayoutSays) {
  const GridCase& c = GetParam();
  InsertFile(fixture_, StoredFile{kLongPath, "1", "long", -1});
  ExecuteSql(fixture_, "INSERT INTO tblLog (FileName, Action, Outcome) VALUES ('" + kLongPath +
                           "', 'Repair', 'Ok')");
  OpenAt(c.page);
  auto& grid = Control<platform::DBGrid>(c.grid);
  ASSERT_TRUE(grid.isVisible());

  EXPECT_EQ(grid.RowDividerStyle(), c.rows);
  EXPECT_EQ(grid.ColumnDividerStyle(), c.columns);
  for (int column = 0; column < grid.ColumnCount(); ++column) {
    EXPECT_EQ(grid.Column(column).elideInMiddle, column == c.fileNameColumn)
        << grid.Column(column).caption;
  }
  ASSERT_GT(grid.fontMetrics().horizontalAdvance(QString::fromStdString(kLongPath)),
            grid.columnWidth(c.fileNameColumn))
      << "the path fits its cell";
  EXPECT_EQ(TooltipOfTheFileName(grid).toStdString(), kLongPath);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramGridTest,
                         ::testing::Values(GridCase{"ListGrid", "Page2", "DBGrid1", 1,
                                                    Style::DarkGreyLine, Style::Inset},
                                           GridCase{"ResultsGrid", "Page4", "DBGrid2", 1,
                                                    Style::Inset, Style::DarkGreyLine}),
                         CaseName{});

}  // namespace
}  // namespace quorrel::test
