#pragma once

#include <functional>

namespace platform {

// Lets the toolkit process pending events once (QCoreApplication::processEvents), at exactly
// the points the program calls it.
void DoEvents();

// Runs `hook` at the start of every DoEvents() for the life of this object (tests use it to
// post input at exactly those points, or to count them).
class ScopedDoEventsHook {
 public:
  explicit ScopedDoEventsHook(std::function<void()> hook);
  ~ScopedDoEventsHook();
  ScopedDoEventsHook(const ScopedDoEventsHook&) = delete;
  ScopedDoEventsHook& operator=(const ScopedDoEventsHook&) = delete;

 private:
  std::function<void()> previous_;
};

}  // namespace platform
