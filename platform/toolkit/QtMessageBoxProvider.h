#pragma once

#include "platform/toolkit/MessageBox.h"

namespace platform {

// The real message box: a modal QMessageBox over the program's window in front (FrontWindow), with
// the icon and the buttons that the style names. While it is open the arrow pointer shows over it,
// whatever the program's mouse pointer is; the pointer is back as it was when the box closes.
// Styles: buttons 0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No,
// 5 Retry/Cancel; icons 16 stop, 32 question, 48 exclamation, 64 information; 256 and 512
// make the second or third button the default. Other bits raise 5.
class QtMessageBoxProvider : public MessageBoxProvider {
 public:
  int Show(const std::string& text, int style, const std::string& title) override;
};

}  // namespace platform
