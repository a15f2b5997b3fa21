#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

// Runs one long step of work (a file copy, a repair, a compaction) on a worker thread while
// the calling thread, the window's thread, keeps the program's windows painted; returns when
// the step has ended, with the step's result, or rethrows on the calling thread the exception
// the step ended with (a platform::Error arrives as the very same error, number and
// description).
//
// Threads. The worker is the process's one StepThread, which runs one step at a time; a step
// that runs a step of its own runs it in place, on the worker. For the step's duration, whatever
// the step uses (its engine connection, its file descriptors, the file services' and the
// engine's objects it calls) belongs to the worker, and the calling thread touches none of it:
// it only paints. The step, for its part, must touch nothing the window's thread owns (no
// widget, no data control, no cursor of the control database, whose connection is the window's
// thread's). The step's end is signalled under a lock that the caller takes before it returns,
// which orders everything the step did before whatever the caller does next.
//
// What "only paints" means: while it waits, the calling thread delivers the window system's
// events other than user input (expose, geometry and window-state changes: what a window
// needs to be drawn at its size) and the posted events, among them the update requests where
// widgets paint. The posted events go through because a window system may hand its events
// over as queued calls (Wayland's event thread does); none of the program's own work is
// started that way. It fires no timer, serves no socket notifier and delivers no user input:
// they stay queued, in their order, until the thread next processes events as usual. Input
// and close requests that the window system queues meanwhile are therefore first seen by
// whatever filter is active then (UserInputBlock during a run).
//
// Where there is no GUI application (a test or a tool that runs without windows), or the
// caller is not the application's thread, the caller simply waits for the step.
void RunOnWorkerThread(const std::function<void()>& step);

template <class Step>
auto OnWorkerThread(Step&& step) -> std::invoke_result_t<Step&> {
  using Result = std::invoke_result_t<Step&>;
  if constexpr (std::is_void_v<Result>) {
    RunOnWorkerThread([&step] { step(); });
  } else {
    std::optional<Result> result;
    RunOnWorkerThread([&step, &result] { result.emplace(step()); });
    return std::move(*result);
  }
}

}  // namespace platform
