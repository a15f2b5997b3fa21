#include "platform/toolkit/DBGrid.h"

#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <set>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/DepthScope.h"
#include "platform/toolkit/ElideMiddleDelegate.h"
#include "platform/toolkit/RecordsetModel.h"
#include "platform/toolkit/Twips.h"

namespace platform {

namespace {

constexpr const char* kGridFontFamily = "MS Sans Serif";
constexpr double kGridFontPoints = 8.25;
constexpr int kRecordSelectorTwips = 270;
const QColor kDividerDarkGrey(128, 128, 128);
const QColor kDividerLight(255, 255, 255);

// The grid's font is named as the layouts name it; where it is not installed, the same
// sans serif stands in on every machine, so that the grid looks the same everywhere.
QFont GridFont() {
  static const bool substituted = [] {
    QFont::insertSubstitutions(kGridFontFamily, {"DejaVu Sans", "Liberation Sans", "Arial"});
    return true;
  }();
  (void)substituted;
  QFont font(kGridFontFamily);
  font.setPointSizeF(kGridFontPoints);
  return font;
}

}  // namespace

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent),
      model_(std::make_unique<RecordsetModel>()),
      elideMiddle_(new ElideMiddleDelegate(this)) {
  setModel(model_.get());

  const QFont font = GridFont();
  setFont(font);
  horizontalHeader()->setFont(font);
  verticalHeader()->setFont(font);

  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  setPalette(colours);
  // The dividers are drawn by paintEvent, each direction in its own style.
  setShowGrid(false);
  setWordWrap(false);

  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A double click is the program's edit gesture (DblClick), so it opens no cell editor;
  // typing, F2 or a click on the current cell do.
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::SelectedClicked);

  QHeaderView* columns = horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setStretchLastSection(false);
  columns->setHighlightSections(false);
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  QHeaderView* selectors = verticalHeader();
  selectors->setSectionResizeMode(QHeaderView::Fixed);
  selectors->setDefaultSectionSize(fontMetrics().height() + 4);
  selectors->setFixedWidth(TwipsToPixelsX(kRecordSelectorTwips));
  selectors->setHighlightSections(false);

  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { OnCurrentRowChanged(current); });
  connect(columns, &QHeaderView::sectionResized, this, &DBGrid::OnSectionResized);
  connect(selectors, &QHeaderView::sectionDoubleClicked, this, [this]() { emit DblClick(); });

  // While the model changes its rows, the selection model moves the current index on its
  // own; that is no choice of the user's and must not move the cursor. Afterwards the view
  // takes the cursor's row.
  const auto holdStart = [this]() { ++following_; };
  const auto holdEnd = [this]() {
    --following_;
    FollowCursor();
  };
  connect(model_.get(), &QAbstractItemModel::modelAboutToBeReset, this, holdStart);
  connect(model_.get(), &QAbstractItemModel::modelReset, this, holdEnd);
  connect(model_.get(), &QAbstractItemModel::rowsAboutToBeInserted, this, holdStart);
  connect(model_.get(), &QAbstractItemModel::rowsInserted, this, holdEnd);
  connect(model_.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this, holdStart);
  connect(model_.get(), &QAbstractItemModel::rowsRemoved, this, holdEnd);
}

DBGrid::~DBGrid() {
  disconnect(followConnection_);
  disconnect(destroyedConnection_);
  model_->SetSource(nullptr);
  setModel(nullptr);
}

void DBGrid::SetDataSource(DataControl* source) {
  disconnect(followConnection_);
  disconnect(destroyedConnection_);
  source_ = source;
  model_->SetSource(source);
  if (source != nullptr) {
    followConnection_ = connect(source, &DataControl::CurrentChanged, this, &DBGrid::FollowCursor);
    destroyedConnection_ =
        connect(source, &QObject::destroyed, this, [this]() { source_ = nullptr; });
  }
  FollowCursor();
}

void DBGrid::SetColumns(std::vector<GridColumn> columns) {
  model_->SetColumns(std::move(columns));
  ApplyColumns();
  FollowCursor();
}

int DBGrid::ColumnCount() const {
  return static_cast<int>(model_->Columns().size());
}

const GridColumn& DBGrid::Column(int index) const {
  if (index < 0 || index >= ColumnCount())
    throw Error(err::kInvalidPropertyValue);
  return model_->Columns()[static_cast<std::size_t>(index)];
}

void DBGrid::SetColumnWidth(int index, int widthTwips) {
  if (widthTwips < 0)
    throw Error(err::kInvalidPropertyValue);
  model_->SetColumnWidthTwips(index, widthTwips);
  setColumnWidth(index, TwipsToPixelsX(widthTwips));
}

int DBGrid::ColumnWidth(int index) const {
  return Column(index).widthTwips;
}

// A width set in twips shows as the nearest pixel width; only a resize to another pixel
// width (the user's) changes the width in twips, so that a width read back is the one set.
// Hiding a column resizes its section to 0 before the header counts it as hidden: the
// column keeps its width for when it is shown again.
void DBGrid::OnSectionResized(int column, int /*oldSize*/, int newSize) {
  if (column < 0 || column >= ColumnCount() || newSize == 0)
    return;
  if (horizontalHeader()->isSectionHidden(column))
    return;
  if (TwipsToPixelsX(Column(column).widthTwips) == newSize)
    return;
  model_->SetColumnWidthTwips(column, PixelsToTwipsX(newSize));
}

void DBGrid::ApplyColumns() {
  for (int i = 0; i < ColumnCount(); ++i) {
    const GridColumn& column = Column(i);
    setColumnWidth(i, TwipsToPixelsX(column.widthTwips));
    setColumnHidden(i, !column.visible);
    setItemDelegateForColumn(i, column.elideInMiddle ? elideMiddle_ : nullptr);
  }
}

void DBGrid::SetAllowUpdate(bool allow) {
  model_->SetAllowUpdate(allow);
}
void DBGrid::SetAllowAddNew(bool allow) {
  model_->SetAllowAddNew(allow);
}
void DBGrid::SetAllowDelete(bool allow) {
  model_->SetAllowDelete(allow);
}
void DBGrid::SetRecordSelectors(bool shown) {
  verticalHeader()->setVisible(shown);
}
bool DBGrid::RecordSelectors() const {
  return !verticalHeader()->isHidden();
}
bool DBGrid::AllowUpdate() const {
  return model_->AllowUpdate();
}
bool DBGrid::AllowAddNew() const {
  return model_->AllowAddNew();
}
bool DBGrid::AllowDelete() const {
  return model_->AllowDelete();
}

void DBGrid::Refresh() {
  model_->Reload();
  viewport()->update();
}

QString DBGrid::CellText(int row, int column) const {
  return model_->CellText(row, column);
}
int DBGrid::RowCount() const {
  return model_->RecordCount();
}
bool DBGrid::HasNewRow() const {
  return model_->rowCount() > model_->RecordCount();
}

int DBGrid::CurrentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void DBGrid::FollowCursor() {
  const DepthScope following(following_);
  const int position = model_->CursorPosition();
  const QModelIndex current = currentIndex();
  if (position < 0) {
    // No current row in the cursor: nothing is current in the grid either, unless the user
    // stands in the new row, which no cursor row matches.
    if (current.isValid() && !model_->IsNewRow(current.row()))
      selectionModel()->clear();
    return;
  }
  int column = current.isValid() && !isColumnHidden(current.column()) ? current.column() : -1;
  for (int i = 0; column < 0 && i < ColumnCount(); ++i) {
    if (!isColumnHidden(i))
      column = i;
  }
  if (column < 0)
    return;
  const QModelIndex target = model_->index(position, column);
  if (target != current) {
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
  }
}

void DBGrid::OnCurrentRowChanged(const QModelIndex& current) {
  if (following_ > 0 || model_->InNotification() || !current.isValid())
    return;
  if (current.row() < model_->RecordCount())
    model_->MoveCursorTo(current.row());
}

void DBGrid::DeleteSelectedRows() {
  std::set<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedIndexes())
    rows.insert(index.row());
  if (rows.empty() && currentIndex().isValid())
    rows.insert(currentIndex().row());
  model_->DeleteRows(std::vector<int>(rows.begin(), rows.end()));
  FollowCursor();
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
      state() != QAbstractItemView::EditingState) {
    if (model_->AllowDelete())
      DeleteSelectedRows();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void DBGrid::SetRowDividerStyle(DividerStyle style) {
  rowDividers_ = style;
  viewport()->update();
}

void DBGrid::SetColumnDividerStyle(DividerStyle style) {
  columnDividers_ = style;
  viewport()->update();
}

// Each divider is drawn on the last pixel line of the row (or column) it closes: a dark grey
// line there, or for an inset line the dark grey one pixel before and white there, so that the
// groove lies inside the cells and no cell moves. The lines span the cells shown, not the
// empty viewport beyond them.
void DBGrid::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  const int rows = model()->rowCount();
  const int columns = model()->columnCount();
  if (rows == 0 || columns == 0)
    return;
  const int right =
      std::min(viewport()->width(), horizontalHeader()->length() - horizontalOffset());
  const int bottom = std::min(viewport()->height(), verticalHeader()->length() - verticalOffset());
  if (right <= 0 || bottom <= 0)
    return;
  QPainter painter(viewport());
  const auto divide = [&painter](DividerStyle style, QPoint from, QPoint to, QPoint before) {
    switch (style) {
      case DividerStyle::None:
        return;
      case DividerStyle::DarkGreyLine:
        painter.setPen(kDividerDarkGrey);
        painter.drawLine(from, to);
        return;
      case DividerStyle::Inset:
        painter.setPen(kDividerDarkGrey);
        painter.drawLine(from + before, to + before);
        painter.setPen(kDividerLight);
        painter.drawLine(from, to);
        return;
    }
  };
  const int firstRow = std::max(0, rowAt(0));
  const int lastRow =
      rowAt(viewport()->height() - 1) < 0 ? rows - 1 : rowAt(viewport()->height() - 1);
  for (int row = firstRow; row <= lastRow; ++row) {
    if (isRowHidden(row))
      continue;
    const int y = rowViewportPosition(row) + rowHeight(row) - 1;
    divide(rowDividers_, QPoint(0, y), QPoint(right - 1, y), QPoint(0, -1));
  }
  for (int column = 0; column < columns; ++column) {
    if (isColumnHidden(column))
      continue;
    const int x = columnViewportPosition(column) + columnWidth(column) - 1;
    if (x < 0 || x >= viewport()->width())
      continue;
    divide(columnDividers_, QPoint(x, 0), QPoint(x, bottom - 1), QPoint(-1, 0));
  }
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (indexAt(event->position().toPoint()).isValid())
    emit DblClick();
}

}  // namespace platform
