#pragma once

#include <cstdint>

namespace quorrel {

class RunWindow;

// The maintenance run over the rows of the window's Data1 cursor. Returns when the run is
// over; every error is handled by the run's own error policy, so nothing is thrown. The
// result is the run's error count, the number its summary shows (the window ignores it; an
// unattended run makes its exit status of it).
std::int16_t GoToWork(RunWindow& window);

}  // namespace quorrel
