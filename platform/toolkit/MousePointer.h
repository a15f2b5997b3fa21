#pragma once

namespace platform {

namespace pointer {
inline constexpr int kDefault = 0;
inline constexpr int kHourglass = 11;
}  // namespace pointer

// The screen's mouse pointer: 0 the default, 11 busy (Qt's override cursor: at most one
// override is set however often 11 is set). Any other value raises 380.
void SetMousePointer(int pointer);
int MousePointer();

}  // namespace platform
