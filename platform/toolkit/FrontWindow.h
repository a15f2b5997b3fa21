#pragma once

class QWidget;

namespace platform {

// The program's window that is in front, for a message box or a dialog to be shown over and
// centred on: the active window; when none is active (a box has just closed, and the window
// system has not yet given the activation back), the window that was in front when this was
// last asked, while it is still shown; else the first shown window that no other window owns.
// Message boxes are never the answer. nullptr when no window of the program is shown.
QWidget* FrontWindow();

}  // namespace platform
