#include "platform/toolkit/WorkerStep.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "platform/toolkit/StepThread.h"

namespace platform {

namespace {

// How long the window's thread sleeps between two rounds of painting: well inside the time a
// user notices, and long enough that the rounds cost the step nothing measurable.
constexpr std::chrono::milliseconds kPaintInterval{10};

bool CanPaint() {
  const QCoreApplication* app = QCoreApplication::instance();
  return qobject_cast<const QGuiApplication*>(app) != nullptr &&
         QThread::currentThread() == app->thread();
}

// One round: what the window system has sent, user input left queued, and the posted events,
// which include the repaints that it and the program's own updates asked for. A window
// system's events reach the window's thread only through the event dispatcher (X11's are
// read from the X connection there; Wayland's event thread hands them over as queued calls),
// so the round runs the dispatcher, holding back only what could start other work: timers
// and socket notifiers.
void PaintRound() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
}

}  // namespace

void RunOnWorkerThread(const std::function<void()>& step) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr failure;

  StepThread& worker = StepThread::Instance();
  if (worker.IsCurrent()) {
    // A step of a step: the worker is busy with the outer one, so this one runs in its place.
    step();
    return;
  }
  worker.Post([&] {
    try {
      step();
    } catch (...) {
      failure = std::current_exception();
    }
    // Set under the lock, so that the waiting thread cannot miss the notification between
    // its test and its wait. The lock's release is the worker's last touch of anything of
    // this call's: once the waiting thread holds the lock again, all of it may go.
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_one();
  });

  {
    std::unique_lock<std::mutex> lock(mutex);
    if (!CanPaint()) {
      ended.wait(lock, [&done] { return done; });
    } else {
      // The first round at once: the status the run set just before the step is drawn
      // before the step's work begins to take its time.
      while (!done) {
        lock.unlock();
        PaintRound();
        lock.lock();
        ended.wait_for(lock, kPaintInterval, [&done] { return done; });
      }
    }
  }
  // A dispatcher that was woken for the input held back may have spent its wake-up on the
  // rounds: woken again, it hands that input over at the thread's next processing of events
  // instead of waiting for the next event the window system sends.
  if (CanPaint())
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
      dispatcher->wakeUp();
  if (failure)
    std::rethrow_exception(failure);
}

}  // namespace platform
