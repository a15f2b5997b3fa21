#include "platform/toolkit/StepThread.h"

#include <pthread.h>

#include <new>
#include <system_error>
#include <utility>

namespace platform {
namespace {

// Set on the step thread alone. Not its id: in a forked child a new thread can get the id the
// parent's step thread had.
thread_local bool onStepThread = false;

}  // namespace

StepThread& StepThread::Instance() {
  static StepThread instance;
  return instance;
}

StepThread::StepThread() : shared_(new Shared) {
  pthread_atfork(nullptr, nullptr, [] { Instance().ForgetParentsThread(); });
}

void StepThread::ForgetParentsThread() noexcept {
  // The parent's state is left as it is, never destroyed: its thread object names a thread
  // this process does not have, which could be neither joined nor destroyed while joinable.
  Shared* fresh = new (std::nothrow) Shared;
  if (fresh != nullptr)
    fresh->parents = shared_;
  shared_ = fresh;
}

void StepThread::Post(std::function<void()> job) {
  if (shared_ == nullptr) {
    job();
    return;
  }
  Shared& shared = *shared_;
  std::unique_lock<std::mutex> lock(shared.mutex);
  if (!shared.thread.joinable()) {
    try {
      shared.thread = std::thread([&shared] { Loop(shared); });
    } catch (const std::system_error&) {
      lock.unlock();
      job();
      return;
    }
  }
  // Each caller waits for its own job, so there is one at a time but for a caller on another
  // thread, whose job waits here for its turn.
  shared.handedOver.wait(lock, [&shared] { return !shared.pending; });
  shared.next = std::move(job);
  shared.pending = true;
  shared.handedOver.notify_all();
}

bool StepThread::IsCurrent() const noexcept {
  return onStepThread;
}

void StepThread::Loop(Shared& shared) {
  onStepThread = true;
  std::unique_lock<std::mutex> lock(shared.mutex);
  for (;;) {
    shared.handedOver.wait(lock, [&shared] { return shared.pending || shared.stopping; });
    if (!shared.pending)
      return;
    std::function<void()> job = std::exchange(shared.next, nullptr);
    shared.pending = false;
    shared.handedOver.notify_all();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

StepThread::~StepThread() {
  if (shared_ == nullptr)
    return;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    shared_->handedOver.notify_all();
  }
  if (shared_->thread.joinable())
    shared_->thread.join();
  delete shared_;
}

}  // namespace platform
