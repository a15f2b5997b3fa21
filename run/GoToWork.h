#pragma once

namespace quorrel {

class RunWindow;

// The maintenance run over the rows of the window's Data1 cursor. Returns when the run is
// over; every error is handled by the run's own error policy, so nothing is thrown.
void GoToWork(RunWindow& window);

}  // namespace quorrel
