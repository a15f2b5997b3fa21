#pragma once

#include <string>

namespace platform {

// One column of a bound grid.
struct GridColumn {
  enum class Alignment { Left, Right, Center, General };  // General: text left, numbers right

  std::string caption;
  std::string dataField;
  // "" (the value's text), "Yes/No" (a Boolean as Yes or No), "General Date" (the locale's
  // short date and long time; the date alone when there is no time part, the time alone when
  // there is no date part).
  std::string numberFormat;
  int widthTwips = 1000;
  Alignment alignment = Alignment::General;
  bool visible = true;
  // A text too long for the cell is cut in the middle, so that its end stays in view (a file
  // name at the end of its path); otherwise at its end. Either way the cell's tooltip shows
  // the whole text.
  bool elideInMiddle = false;
};

}  // namespace platform
