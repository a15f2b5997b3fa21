#pragma once

#include <QString>
#include <QStringList>

#include "platform/toolkit/FileDialogProvider.h"

namespace platform {

// The real open-file dialog: a modal QFileDialog over the program's window in front (FrontWindow).
// Each filter shows its description as given, without the patterns that Qt would append to it. A
// name that does not exist may be typed and confirmed (the dialog asks for a name to open, not for
// an existing file). Paths cross the dialog as host paths and are given back in drive form through
// the file services; a chosen file that no drive maps raises 76.
class QtFileDialogProvider : public FileDialogProvider {
 public:
  std::optional<std::string> ShowOpen(const std::string& title, const std::string& filter,
                                      const std::string& initialFileName,
                                      const std::string& initialDirectory) override;

  // The platform's filter ("Text(*.txt)|*.txt|All|*.*", description and pattern pairs,
  // patterns separated by ";") as Qt name filters ("Text(*.txt) (*.txt)", "All (*.*)").
  // An empty filter gives no name filter; a description without a pattern stands alone
  // with "*".
  static QStringList NameFilters(const std::string& filter);
};

}  // namespace platform
