#pragma once

#include <QStyledItemDelegate>

namespace platform {

// Draws a cell as the grid's other cells are drawn, but cuts a text too long for the cell in
// the middle ("Z:\home\…\sales.mdb"), so that the end of a path, the file's name, stays in view.
class ElideMiddleDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace platform
