/*
 * Takes the standard style option as the base class fills it and changes nothing but the elide
 * mode.
 */
#include "platform/toolkit/ElideMiddleDelegate.h"

namespace platform {

void ElideMiddleDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->textElideMode = Qt::ElideMiddle;
}

}  // namespace platform
