/*
 * Hands the control's stored title, filter, file name and folder to the current dialog provider
 * and keeps the name chosen.
 */
#include "platform/toolkit/CommonDialog.h"

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/toolkit/FileDialogProvider.h"

namespace platform {

CommonDialog::CommonDialog(QWidget* parent) : QWidget(parent) {
  // An explicitly hidden child stays hidden when its parent is shown.
  hide();
}

void CommonDialog::ShowOpen() {
  std::optional<std::string> chosen =
      CurrentFileDialogProvider().ShowOpen(title_, filter_, fileName_, initDir_);
  if (!chosen)
    throw Error(err::kDialogCancelled);
  fileName_ = std::move(*chosen);
}

}  // namespace platform
