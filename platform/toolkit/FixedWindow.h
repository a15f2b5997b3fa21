#pragma once

class QWidget;

namespace platform {

// Makes `window` a top-level window with a fixed single border: not resizable, no minimise
// or maximise button, with its system menu and close box. The outer size is given in twips
// (title bar and borders included); where the decorations leave too little client area for
// the controls, the client area grows to hold them (`minClientWidthTwips` and
// `minClientHeightTwips`, the extent of the controls plus a margin).
void MakeFixedWindow(QWidget& window, int leftTwips, int topTwips, int outerWidthTwips,
                     int outerHeightTwips, int minClientWidthTwips, int minClientHeightTwips);

}  // namespace platform
