#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// The one thread that runs the program's worker steps (RunOnWorkerThread), started at the first
// step and kept for the life of the process: a maintenance run hands it five steps for every
// file, and starting a thread for each cost about 45 us. Runs one job at a time, in the order
// they were handed over. A job runs with nothing of the thread's own locked, so it may take as
// long as it needs; it must not throw. A child made by fork() starts a thread of its own at its
// first step: the parent's is not there.
class StepThread {
 public:
  static StepThread& Instance();

  // Hands `job` to the thread and returns at once; the job runs after the ones handed over
  // before it. Where no thread can be started, runs it on the calling thread before returning.
  void Post(std::function<void()> job);
  // Whether the caller is this thread: a job that handed over another and waited for it would
  // wait for ever.
  bool IsCurrent() const noexcept;

  // Lets the jobs handed over run, then ends the thread.
  ~StepThread();
  StepThread(const StepThread&) = delete;
  StepThread& operator=(const StepThread&) = delete;

 private:
  // What the thread and the callers share; made anew in a forked child, where the parent's
  // thread is gone and its lock may have been held at the fork.
  struct Shared {
    std::mutex mutex;
    std::condition_variable handedOver;
    std::function<void()> next;
    bool pending = false;
    bool stopping = false;
    std::thread thread;
    // In a forked child, the parent's, kept (never destroyed) and reachable from here.
    Shared* parents = nullptr;
  };

  StepThread();
  static void Loop(Shared& shared);
  void ForgetParentsThread() noexcept;

  Shared* shared_;
};

}  // namespace platform
