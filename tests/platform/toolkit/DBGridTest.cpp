// The bound grid over a real control database: what it shows, how its current row and the
// cursor follow each other, and what its edits write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolTip>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Error.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "tests/platform/toolkit/QtPrinters.h"
#include "tests/support/ControlDatabaseFixture.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/WaitUntil.h"

namespace {

using platform::GridColumn;
using quorrel::test::ControlDatabaseFixture;
using quorrel::test::RecordingMessageBoxes;

// The cases of the tables print as their names.
template <class Case>
requires requires(const Case& c) {
  // Only types with a name member are printed this way.
  c.name;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case types.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// The list page's columns: FileID and FileDescription hidden.
std::vector<GridColumn> ListColumns() {
  using A = GridColumn::Alignment;
  // Each entry gives heading, field, format, width, alignment and visibility. Widths are in units
  // of fifteen to the pixel. Hidden columns still take an index, which is why the constants below
  // count them.
  return {
      {"FileID", "FileID", "", 735, A::Right, false},
      {"DataFileName", "DataFileName", "", 2600, A::Left, true},
      {"FileDescription", "FileDescription", "", 700, A::Left, false},
      {"Version", "Version", "", 700, A::Center, true},
      {"Include", "Include", "Yes/No", 810, A::General, true},
  };
}
// Positions in ListColumns; a change of order there has to be repeated here.
constexpr int kNameColumn = 1;
constexpr int kVersionColumn = 3;
constexpr int kIncludeColumn = 4;

// Reads a column of tblFiles through a connection of its own, in stored order.
std::vector<std::string> StoredTexts(const std::string& database, const char* field) {
  // The separate connection shows what has reached the database, not what the grid or its cursor
  // still holds in an edit.
  platform::Recordset rows =
      platform::DBEngine().Workspaces(0).OpenDatabase(database).OpenRecordset(
          "tblFiles", platform::RecordsetType::Snapshot);
  std::vector<std::string> texts;
  for (; !rows.Eof(); rows.MoveNext()) {
    // Null gets a text of its own so that a field never filled in can be told from an empty
    // string. An empty table gives an empty list.
    const platform::Variant value = rows.Field(field);
    texts.push_back(value.IsNull() ? "<Null>" : value.ToText());
  }
  return texts;
}

// Shows a grid over three listed files in a real window, because the tests click, type and measure
// pixels. The data control opens the cursor, the grid displays it, and each test checks up to
// three views of the same data: the cell text, the cursor, and the stored table. Message boxes are
// recorded, so a test can also assert that none appeared.
class ListGridTest : public ::testing::Test {
 protected:
  // The rows get the FileID values 1 to 3 in this order. Only the second is not included, which
  // gives the Yes/No tests a value to change.
  void SetUp() override {
    fixture_.AddListedFile("C:\\data\\a.mdb", "first", "1.0", true);
    fixture_.AddListedFile("C:\\data\\b.mdb", "second", "2.0", false);
    fixture_.AddListedFile("C:\\data\\c.mdb", "third", "3.0", true);
    data_ = new platform::DataControl(&window_);
    data_->SetDatabaseName(fixture_.ControlDatabase());
    data_->SetRecordSource("tblFiles");
    // Opens the cursor, so the grid finds rows as soon as it is bound below.
    data_->Refresh();
    grid_ = new platform::DBGrid(&window_);
    grid_->setObjectName("DBGrid1");
    grid_->SetColumns(ListColumns());
    grid_->SetAllowAddNew(true);
    grid_->SetAllowDelete(true);
    grid_->SetDataSource(data_);
    grid_->setGeometry(0, 0, 500, 250);
    window_.resize(500, 250);
    window_.show();
    // Mouse positions come from the laid-out cells and typing needs the focus, so the tests wait
    // for the window to be on screen. A failure here keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  platform::Recordset& Cursor() { return data_->Recordset(); }

  // The centre is in viewport coordinates. The new row has a model index too, so it can be aimed
  // at with the row number that follows the last record.
  QPoint CellCentre(int row, int column) const {
    return grid_->visualRect(grid_->model()->index(row, column)).center();
  }
  void ClickCell(int row, int column) {
    // Item views take mouse events on their viewport, not on the outer widget.
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
  }
  // Types into the grid's current cell (the first key opens the editor) and presses Enter;
  // the editor commits from the event loop.
  void TypeIntoCurrentCell(const QString& text) {
    // The first character is taken separately below, so there has to be one.
    ASSERT_FALSE(text.isEmpty());
    // For "2.5", the grid gets "2" and opens an editor that starts with it; the editor then gets
    // ".5" and Enter. Sending the whole text to the grid would miss the editor.
    QTest::keyClick(grid_, text.front().toLatin1());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // Focus still on the grid means the key opened no editor, as happens when a cell is read-only.
    ASSERT_NE(editor, grid_) << "no cell editor opened";
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    // Without this pass the commit would still be pending when the test reads the cell or the
    // table.
    QCoreApplication::processEvents();
  }

  // Members are destroyed in reverse order: the window goes first and takes the grid and data
  // control with it, while the message box recorder and the database fixture still exist.
  ControlDatabaseFixture fixture_;
  RecordingMessageBoxes boxes_;
  QWidget window_;
  // Both are children of the window, which deletes them.
  platform::DataControl* data_ = nullptr;
  platform::DBGrid* grid_ = nullptr;
};

TEST_F(ListGridTest, ShowsRowsInColumnsWithFormats) {
  ASSERT_EQ(grid_->RowCount(), 3);
  EXPECT_TRUE(grid_->HasNewRow());
  // The model has one row more than RowCount: the empty row for adding.
  EXPECT_EQ(grid_->model()->rowCount(), 4);
  struct Expected {
    int row;
    int column;
    const char* text;
  };
  // Columns 0 and 2 are hidden, yet their text can still be read. The format turns the stored
  // truth value into Yes or No.
  const Expected cells[] = {
      {0, kNameColumn, "C:\\data\\a.mdb"},
      {0, kVersionColumn, "1.0"},
      {0, kIncludeColumn, "Yes"},
      {1, kIncludeColumn, "No"},
      {2, 2, "third"},
      {2, 0, "3"},
  };
  for (const Expected& cell : cells) {
    EXPECT_EQ(grid_->CellText(cell.row, cell.column), cell.text)
        << "row " << cell.row << " column " << cell.column;
  }
  EXPECT_EQ(grid_->CellText(3, kNameColumn), "");  // the new row is not counted
  EXPECT_TRUE(grid_->isColumnHidden(0));
  EXPECT_TRUE(grid_->isColumnHidden(2));
  EXPECT_FALSE(grid_->isColumnHidden(kNameColumn));
  EXPECT_EQ(grid_->model()->headerData(kNameColumn, Qt::Horizontal).toString(), "DataFileName");
}

TEST_F(ListGridTest, WidthsAndAlignmentsAndSelectors) {
  // Whole pixels: 2600 / 15 gives 173.
  EXPECT_EQ(grid_->columnWidth(kNameColumn), 2600 / 15);
  EXPECT_EQ(grid_->ColumnWidth(0), 735);  // hidden columns keep their width
  EXPECT_EQ(grid_->ColumnWidth(2), 700);
  // A hidden column takes a new width without being shown.
  grid_->SetColumnWidth(2, 900);
  EXPECT_EQ(grid_->ColumnWidth(2), 900);
  grid_->SetColumnWidth(kVersionColumn, 700);
  // The width set is remembered exactly: computed back from 47 pixels it would be 705. Once the
  // header section is resized, the pixels count instead, and 60 x 15 = 900.
  EXPECT_EQ(grid_->ColumnWidth(kVersionColumn), 700);
  EXPECT_EQ(grid_->columnWidth(kVersionColumn), 47);             // 46.7 pixels, rounded
  grid_->horizontalHeader()->resizeSection(kVersionColumn, 60);  // as the user drags it
  EXPECT_EQ(grid_->ColumnWidth(kVersionColumn), 900);
  // The grid has columns 0 to 4, so 5 is the first index out of range.
  EXPECT_THROW(grid_->SetColumnWidth(5, 100), platform::Error);

  const auto alignment = [this](int row, int column) {
    // The vertical part of the alignment is masked off, leaving only the horizontal flag to
    // compare.
    return grid_->model()->index(row, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
           Qt::AlignHorizontal_Mask;
  };
  EXPECT_EQ(alignment(0, kNameColumn), Qt::AlignLeft);
  EXPECT_EQ(alignment(0, kVersionColumn), Qt::AlignHCenter);
  EXPECT_EQ(alignment(0, kIncludeColumn), Qt::AlignRight);  // general: a Yes/No is a number
  EXPECT_EQ(alignment(0, 0), Qt::AlignRight);

  EXPECT_TRUE(grid_->RecordSelectors());
  // The row header carries the record selectors: a triangle on the current row, nothing on other
  // records, and a star on the new row.
  EXPECT_EQ(grid_->model()->headerData(0, Qt::Vertical).toString(), QString::fromUtf8("\u25B6"));
  EXPECT_EQ(grid_->model()->headerData(1, Qt::Vertical).toString(), "");
  EXPECT_EQ(grid_->model()->headerData(3, Qt::Vertical).toString(), "*");
  // The font keeps the name it was asked for, while QFontInfo tells which installed font is really
  // used. Both are checked because pixel comparisons depend on the second.
  EXPECT_EQ(grid_->font().family(), "MS Sans Serif");
  EXPECT_DOUBLE_EQ(grid_->font().pointSizeF(), 8.25);
  // Drawn in the same sans serif on every machine (the build's packages install it).
  EXPECT_EQ(QFontInfo(grid_->font()).family(), "DejaVu Sans");
  EXPECT_EQ(QFontInfo(grid_->horizontalHeader()->font()).family(), "DejaVu Sans");
}

TEST_F(ListGridTest, CursorMovesSelectTheRow) {
  EXPECT_EQ(grid_->CurrentRow(), 0);
  // The grid is never refreshed here; it has to follow the cursor by itself, including the markers
  // in the row header.
  Cursor().MoveNext();
  EXPECT_EQ(grid_->CurrentRow(), 1);
  Cursor().MoveLast();
  EXPECT_EQ(grid_->CurrentRow(), 2);
  EXPECT_EQ(grid_->model()->headerData(2, Qt::Vertical).toString(), QString::fromUtf8("\u25B6"));
  EXPECT_EQ(grid_->model()->headerData(0, Qt::Vertical).toString(), "");
  Cursor().MoveNext();  // past the end: no current row
  // -1 stands for no current row, which is different from the new row, whose index is the record
  // count.
  EXPECT_EQ(grid_->CurrentRow(), -1);
  Cursor().MoveFirst();
  EXPECT_EQ(grid_->CurrentRow(), 0);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ListGridTest, ChoosingARowMovesTheCursor) {
  ClickCell(2, kVersionColumn);
  // Cursor positions count from zero, as grid rows do.
  EXPECT_EQ(Cursor().AbsolutePosition(), 2);
  EXPECT_EQ(Cursor().Field("DataFileName").ToText(), "C:\\data\\c.mdb");
  // Keyboard movement has to carry the cursor along just as a click does.
  QTest::keyClick(grid_, Qt::Key_Up);
  EXPECT_EQ(Cursor().AbsolutePosition(), 1);
  // The new row matches no cursor row: the cursor stays where it was.
  ClickCell(3, kNameColumn);
  EXPECT_EQ(grid_->CurrentRow(), 3);
  EXPECT_EQ(Cursor().AbsolutePosition(), 1);
}

TEST_F(ListGridTest, CellEditIsWrittenThroughTheCursor) {
  ClickCell(1, kVersionColumn);
  TypeIntoCurrentCell("2.5");
  EXPECT_EQ(grid_->CellText(1, kVersionColumn), "2.5");
  // Read back through another connection: only the edited row differs.
  EXPECT_EQ(StoredTexts(fixture_.ControlDatabase(), "Version"),
            (std::vector<std::string>{"1.0", "2.5", "3.0"}));
  // No edit may stay open after the commit, or the next one would start on top of it.
  EXPECT_EQ(Cursor().EditMode(), platform::Recordset::EditModeKind::None);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ListGridTest, YesNoCellTakesWords) {
  ClickCell(1, kIncludeColumn);
  // The lower-case word is converted to a truth value for storage and shown again through the
  // column's format, hence the capital in the cell.
  TypeIntoCurrentCell("yes");
  EXPECT_EQ(grid_->CellText(1, kIncludeColumn), "Yes");
  EXPECT_EQ(StoredTexts(fixture_.ControlDatabase(), "Include"),
            (std::vector<std::string>{"True", "True", "True"}));
}

TEST_F(ListGridTest, TypingIntoNewRowAddsARow) {
  // With three records, row 3 is the new row.
  ClickCell(3, kNameColumn);
  TypeIntoCurrentCell("C:\\data\\d.mdb");
  // The typed row becomes record 3, and a fresh empty row follows it at index 4.
  EXPECT_EQ(grid_->RowCount(), 4);
  EXPECT_TRUE(grid_->HasNewRow());
  EXPECT_EQ(grid_->CellText(3, kNameColumn), "C:\\data\\d.mdb");
  EXPECT_EQ(grid_->CellText(3, kVersionColumn), "");  // Null shows empty
  EXPECT_EQ(StoredTexts(fixture_.ControlDatabase(), "DataFileName"),
            (std::vector<std::string>{"C:\\data\\a.mdb", "C:\\data\\b.mdb", "C:\\data\\c.mdb",
                                      "C:\\data\\d.mdb"}));
  // Fields that were not typed stay Null in the table; they are not written as empty strings.
  EXPECT_EQ(StoredTexts(fixture_.ControlDatabase(), "Version").back(), "<Null>");
  // The cursor ends on the added record, in step with the grid, so further typing would change
  // that record.
  EXPECT_EQ(Cursor().AbsolutePosition(), 3);
  EXPECT_EQ(grid_->CurrentRow(), 3);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ListGridTest, DeleteKeyDeletesSelectedRowsThroughTheCursor) {
  // The click both selects the row and moves the cursor to it, and the key then acts on the
  // selection.
  ClickCell(1, kNameColumn);
  QTest::keyClick(grid_, Qt::Key_Delete);
  EXPECT_EQ(grid_->RowCount(), 2);
  EXPECT_EQ(StoredTexts(fixture_.ControlDatabase(), "DataFileName"),
            (std::vector<std::string>{"C:\\data\\a.mdb", "C:\\data\\c.mdb"}));
  // The row that followed the deleted one is current, in the cursor and the grid.
  EXPECT_EQ(Cursor().Field("DataFileName").ToText(), "C:\\data\\c.mdb");
  EXPECT_EQ(grid_->CurrentRow(), 1);

  // Both remaining rows selected, as by dragging over their record selectors.
  const QAbstractItemModel& model = *grid_->model();
  // The rows have been renumbered: 0 is now a.mdb and 1 is c.mdb. The Rows flag widens the
  // selection from the first column to whole rows, and ClearAndSelect drops what was selected
  // before.
  grid_->selectionModel()->select(QItemSelection(model.index(0, 0), model.index(1, 0)),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(grid_, Qt::Key_Delete);
  EXPECT_EQ(grid_->RowCount(), 0);
  EXPECT_TRUE(StoredTexts(fixture_.ControlDatabase(), "DataFileName").empty());
  // Deleting asks for no confirmation.
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ListGridTest, DeleteKeyDoesNothingWhenNotAllowed) {
  // The permission is withdrawn after binding and has to take effect without a refresh.
  grid_->SetAllowDelete(false);
  ClickCell(1, kNameColumn);
  QTest::keyClick(grid_, Qt::Key_Delete);
  EXPECT_EQ(grid_->RowCount(), 3);
  EXPECT_EQ(StoredTexts(fixture_.ControlDatabase(), "DataFileName").size(), 3u);
}

TEST_F(ListGridTest, RefusedChangeIsCancelledAndReported) {
  ClickCell(0, kIncludeColumn);
  // The word can't be converted to a truth value, so the write raises error 13.
  TypeIntoCurrentCell("perhaps");
  // Fatal, because the next lines read the first box. Exactly one is expected, so the error must
  // not be reported again when the edit is cancelled.
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].style, 48);
  EXPECT_EQ(boxes_.Boxes()[0].text, platform::StandardDescription(13));
  // A refused edit is abandoned completely: the cursor is out of edit mode, the cell shows its old
  // value, and the table is unchanged.
  EXPECT_EQ(Cursor().EditMode(), platform::Recordset::EditModeKind::None);
  EXPECT_EQ(grid_->CellText(0, kIncludeColumn), "Yes");
  EXPECT_EQ(StoredTexts(fixture_.ControlDatabase(), "Include"),
            (std::vector<std::string>{"True", "False", "True"}));
}

TEST_F(ListGridTest, ChangesMadeThroughTheCursorShowAtOnce) {
  // From the first row to the second, so the change is expected in grid row 1.
  Cursor().MoveNext();
  Cursor().Edit();
  Cursor().SetField("Version", platform::Variant("2.1"));
  Cursor().Update();
  EXPECT_EQ(grid_->CellText(1, kVersionColumn), "2.1");

  // Between AddNew and Update the values belong to a pending record; the grid is checked after
  // Update, when the row is the last one.
  Cursor().AddNew();
  Cursor().SetField("DataFileName", platform::Variant("C:\\data\\e.mdb"));
  Cursor().SetField("Include", platform::Variant(false));
  Cursor().Update();
  ASSERT_EQ(grid_->RowCount(), 4);
  EXPECT_EQ(grid_->CellText(3, kNameColumn), "C:\\data\\e.mdb");
  EXPECT_EQ(grid_->CellText(3, kIncludeColumn), "No");

  Cursor().MoveFirst();
  Cursor().Delete();
  EXPECT_EQ(grid_->RowCount(), 3);
  EXPECT_EQ(grid_->CellText(0, kNameColumn), "C:\\data\\b.mdb");
  EXPECT_EQ(grid_->CurrentRow(), -1);  // no current row until the cursor moves
  // The deleted record was first, so moving on reaches b.mdb, which is now row 0.
  Cursor().MoveNext();
  EXPECT_EQ(grid_->CurrentRow(), 0);
}

TEST_F(ListGridTest, ClosedCursorShowsNoRows) {
  // The grid still holds its data source, but there is nothing behind it to read. It must then
  // drop the new row as well, since nothing could be added.
  Cursor().Close();
  EXPECT_EQ(grid_->RowCount(), 0);
  EXPECT_FALSE(grid_->HasNewRow());
  EXPECT_EQ(grid_->model()->rowCount(), 0);
  // A row that no longer exists gives an empty text, not an error.
  EXPECT_EQ(grid_->CellText(0, kNameColumn), "");
  grid_->Refresh();
  EXPECT_EQ(grid_->model()->rowCount(), 0);
  // Bound again, the rows are back.
  data_->Refresh();
  EXPECT_EQ(grid_->RowCount(), 3);
}

TEST_F(ListGridTest, DoubleClickOnARowIsTheEditGesture) {
  int gestures = 0;
  QObject::connect(grid_, &platform::DBGrid::DblClick, [&]() { ++gestures; });
  // The double click also makes the row current, so whoever handles the signal finds the cursor on
  // the clicked record.
  QTest::mouseDClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(1, kNameColumn));
  EXPECT_EQ(gestures, 1);
  EXPECT_EQ(Cursor().AbsolutePosition(), 1);
  // No cell editor opened: it would have the focus.
  EXPECT_TRUE(QApplication::focusWidget() == grid_ || QApplication::focusWidget() == nullptr);
}

// Hovering a cell shows its whole text, however narrow the cell: the long path, the version,
// the Yes/No word. The empty new row has no tooltip.
TEST_F(ListGridTest, EveryCellShowsItsWholeTextAsATooltip) {
  // Far wider than the column's 173 pixels, so the cell itself can show only part of it.
  const std::string longName = "C:\\data\\" + std::string(80, 'x') + "\\end.mdb";
  // Moves to b.mdb, the record in grid row 1, whose name is replaced by the long one.
  Cursor().SetAbsolutePosition(1);
  Cursor().Edit();
  Cursor().SetField("DataFileName", platform::Variant(longName));
  Cursor().Update();
  const auto tooltipAt = [this](int row, int column) {
    // A tooltip fades out: the next one is asked for once the last has gone.
    QToolTip::hideText();
    // A fatal assertion can't be used here, because the lambda returns a value.
    EXPECT_TRUE(quorrel::test::WaitUntil([] { return !QToolTip::isVisible(); }));
    const QPoint place = CellCentre(row, column);
    // The event is sent directly instead of waiting for the hover delay. It needs the position
    // both in the viewport, to find the cell, and on the screen, to place the tip.
    QHelpEvent help(QEvent::ToolTip, place, grid_->viewport()->mapToGlobal(place));
    QApplication::sendEvent(grid_->viewport(), &help);
    // No visible tip counts as an empty text, which is what the new row is expected to give.
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  struct Case {
    int row;
    int column;
    QString tooltip;
  };
  const Case cases[] = {
      {1, kNameColumn, QString::fromStdString(longName)},
      {0, kNameColumn, "C:\\data\\a.mdb"},
      {2, kVersionColumn, "3.0"},
      {1, kIncludeColumn, "No"},
      {3, kNameColumn, ""},  // the new row
  };
  for (const Case& c : cases)
    EXPECT_EQ(tooltipAt(c.row, c.column), c.tooltip) << c.row << "," << c.column;
  // Tooltips belong to the application, so the last one would otherwise outlive this window.
  QToolTip::hideText();
}

// A column that asks for it cuts a text too long for its cell in the middle, so that the file
// name at the end stays in view; the others cut at the end. The cell is drawn by the grid's
// own delegate for it, and compared with the same cell cut either way.
TEST_F(ListGridTest, ATooLongFileNameIsCutInTheMiddleWhereTheColumnAsks) {
  // The columns are replaced on a grid that is already bound; the rows have to survive that.
  std::vector<GridColumn> columns = ListColumns();
  columns[kNameColumn].elideInMiddle = true;
  grid_->SetColumns(columns);
  Cursor().SetAbsolutePosition(1);
  Cursor().Edit();
  Cursor().SetField("DataFileName",
                    platform::Variant("C:\\data\\" + std::string(60, 'x') + "\\end.mdb"));
  Cursor().Update();
  // Paints one cell of grid row 1 into an image of its own, so that delegates can be compared
  // pixel by pixel under the same conditions.
  const auto drawn = [this](const QAbstractItemDelegate& delegate, int column,
                            Qt::TextElideMode viewMode) {
    const QModelIndex index = grid_->model()->index(1, column);
    QStyleOptionViewItem option;
    option.initFrom(grid_->viewport());
    // Set explicitly, because the options were filled from the viewport and the width of the text
    // decides where it is cut.
    option.font = grid_->font();
    // The cell's size with its corner at the origin, to match the image it is painted into.
    option.rect = QRect(QPoint(0, 0), grid_->visualRect(index).size());
    option.textElideMode = viewMode;
    // A focus frame would depend on which widget has the focus at the moment, not on the delegate.
    option.state &= ~QStyle::State_HasFocus;
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents; without the fill, equal drawings could compare as
    // different.
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
  };
  const QStyledItemDelegate plain;
  for (const int column : {kNameColumn, kVersionColumn}) {
    // The grid's delegate gets the grid's own elide mode, as in normal painting, so any middle cut
    // must come from the column's setting.
    const QImage byTheGrid = drawn(*grid_->itemDelegateForIndex(grid_->model()->index(1, column)),
                                   column, grid_->textElideMode());
    const QImage cutInTheMiddle = drawn(plain, column, Qt::ElideMiddle);
    const QImage cutAtTheEnd = drawn(plain, column, Qt::ElideRight);
    if (column == kNameColumn) {
      // If the text fitted, both reference images would be the same and the comparison below would
      // prove nothing.
      ASSERT_NE(cutInTheMiddle, cutAtTheEnd) << "the name fits its cell";
      EXPECT_EQ(byTheGrid, cutInTheMiddle);
    } else {
      EXPECT_EQ(byTheGrid, cutAtTheEnd);
    }
  }
}

// The lines between rows and between columns as drawn, each in its own style. The cells get
// a pale background of their own so that the white half of an inset line shows; the row
// measured is not the current one, so no highlight lies under it.
struct DividerCase {
  const char* name;
  platform::DBGrid::DividerStyle rows;
  platform::DBGrid::DividerStyle columns;
};

// ListGridTest is already a test class, so only the parameter interface is added; TestWithParam
// would bring in a second test base.
class GridDividers : public ListGridTest, public ::testing::WithParamInterface<DividerCase> {};

TEST_P(GridDividers, AreDrawnInTheirStyles) {
  using Style = platform::DBGrid::DividerStyle;
  const QColor pale(255, 255, 200);
  const QColor darkGrey(128, 128, 128);
  const QColor white(255, 255, 255);
  QPalette colours = grid_->palette();
  // The Base role is the colour item views paint behind their cells.
  colours.setColor(QPalette::Base, pale);
  grid_->setPalette(colours);
  grid_->SetRowDividerStyle(GetParam().rows);
  grid_->SetColumnDividerStyle(GetParam().columns);
  // The viewport is grabbed, not the whole grid, so that cell rectangles can be used as image
  // coordinates without an offset.
  const QImage image = grid_->viewport()->grab().toImage();
  // Row 1, because the cursor starts on row 0.
  const QRect cell = grid_->visualRect(grid_->model()->index(1, kNameColumn));
  // The last pixel line of the cell, and the one before it.
  const auto expected = [&](Style style) {
    switch (style) {
      case Style::None:
        return std::pair{pale, pale};
      case Style::DarkGreyLine:
        return std::pair{pale, darkGrey};
      case Style::Inset:
        return std::pair{darkGrey, white};
    }
    // Reached by no listed style; the invalid colours would match no pixel.
    return std::pair{QColor(), QColor()};
  };
  const auto [beforeRowLine, rowLine] = expected(GetParam().rows);
  // Row lines are sampled at the middle of the cell's width and column lines at the middle of its
  // height, away from the corner where the two meet.
  EXPECT_EQ(image.pixelColor(cell.center().x(), cell.bottom() - 1), beforeRowLine);
  EXPECT_EQ(image.pixelColor(cell.center().x(), cell.bottom()), rowLine);
  const auto [beforeColumnLine, columnLine] = expected(GetParam().columns);
  EXPECT_EQ(image.pixelColor(cell.right() - 1, cell.center().y()), beforeColumnLine);
  EXPECT_EQ(image.pixelColor(cell.right(), cell.center().y()), columnLine);
}

// The two mixed cases swap the styles, so an implementation that applied one setting to both
// directions, or exchanged them, would fail.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, GridDividers,
    ::testing::Values(DividerCase{"Default", platform::DBGrid::DividerStyle::DarkGreyLine,
                                  platform::DBGrid::DividerStyle::DarkGreyLine},
                      DividerCase{"DarkRowsInsetColumns",
                                  platform::DBGrid::DividerStyle::DarkGreyLine,
                                  platform::DBGrid::DividerStyle::Inset},
                      DividerCase{"InsetRowsDarkColumns", platform::DBGrid::DividerStyle::Inset,
                                  platform::DBGrid::DividerStyle::DarkGreyLine},
                      DividerCase{"None", platform::DBGrid::DividerStyle::None,
                                  platform::DBGrid::DividerStyle::None}),
    [](const auto& info) { return std::string(info.param.name); });

// The results page: a snapshot of the log query, its date column in general form.
class LogGridTest : public ::testing::Test {
 protected:
  // The date texts depend on the default locale, so it is fixed before anything is shown; TearDown
  // puts the system's back.
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::Database database =
        platform::DBEngine().Workspaces(0).OpenDatabase(fixture_.ControlDatabase());
    platform::Recordset log = database.OpenRecordset("tblLog", platform::RecordsetType::Table);
    // One time in the afternoon and one at exactly midnight, the two forms a general date can
    // take.
    const platform::DateTime times[] = {{2024, 3, 5, 14, 7, 9}, {2024, 3, 6, 0, 0, 0}};
    for (const platform::DateTime& time : times) {
      log.AddNew();
      log.SetField("FileName", platform::Variant("C:\\data\\a.mdb"));
      log.SetField("Action", platform::Variant("Repair"));
      log.SetField("Outcome", platform::Variant("Ok"));
      log.SetField("LogDateTime", platform::Variant(time));
      log.Update();
    }
    data_.SetDatabaseName(fixture_.ControlDatabase());
    data_.SetRecordSource("qryLogResults");
    // The snapshot is taken by the Refresh below, so the log has to be written first and the type
    // set before it.
    data_.SetRecordsetType(platform::RecordsetType::Snapshot);
    data_.Refresh();
    // Alignment and visibility are left at their defaults.
    grid_.SetColumns({{"Date Time", "LogDateTime", "General Date", 1665},
                      {"File Name", "FileName", "", 2460},
                      {"Action", "Action", "", 2370},
                      {"Outcome", "Outcome", "", 795}});
    grid_.SetDataSource(&data_);
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  ControlDatabaseFixture fixture_;
  RecordingMessageBoxes boxes_;
  // Declared before the grid, so it is destroyed after it and the grid never outlives its source.
  // Both are plain members here, without a window, since these tests read the model and never
  // click.
  platform::DataControl data_;
  platform::DBGrid grid_;
};

TEST_F(LogGridTest, GeneralDateShowsDateAloneAtMidnight) {
  ASSERT_EQ(grid_.RowCount(), 2);
  // 14:07:09 becomes 2:07:09 PM; the other record, at 0:00:00, loses its time part.
  EXPECT_EQ(grid_.CellText(0, 0), "3/5/24 2:07:09 PM");
  EXPECT_EQ(grid_.CellText(1, 0), "3/6/24");
  EXPECT_EQ(grid_.CellText(1, 2), "Repair");
  EXPECT_FALSE(grid_.HasNewRow());  // AllowAddNew is off by default
}

TEST_F(LogGridTest, ReadOnlySourceTakesNoEdits) {
  // Allowing updates on the grid isn't enough when the cursor beneath is a snapshot.
  grid_.SetAllowUpdate(true);
  const QModelIndex cell = grid_.model()->index(0, 2);
  EXPECT_FALSE(grid_.model()->flags(cell) & Qt::ItemIsEditable);
  // Writing straight to the model goes round the missing editable flag. It has to be refused there
  // too, and without a message box.
  EXPECT_FALSE(grid_.model()->setData(cell, "Changed"));
  EXPECT_EQ(grid_.CellText(0, 2), "Repair");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(LogGridTest, SnapshotKeepsRowsUntilRefreshed) {
  // Deletes the first log record through a separate connection, so neither the grid nor its data
  // control is told.
  platform::DBEngine()
      .Workspaces(0)
      .OpenDatabase(fixture_.ControlDatabase())
      .OpenRecordset("tblLog")
      .Delete();
  EXPECT_EQ(grid_.RowCount(), 2);
  // The data control has to fetch the rows again before the grid can show them; the record left is
  // the one from midnight.
  data_.Refresh();
  grid_.Refresh();
  EXPECT_EQ(grid_.RowCount(), 1);
  EXPECT_EQ(grid_.CellText(0, 0), "3/6/24");
}

}  // namespace
