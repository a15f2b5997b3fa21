// A long step on a worker thread: its result and its errors come back to the caller, and
// meanwhile the window's thread paints and starts nothing else.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/core/Error.h"
#include "platform/toolkit/WorkerStep.h"

namespace {

using namespace std::chrono_literals;
using platform::OnWorkerThread;

// The cases of the tables print as their names.
template <class Case>
requires requires(const Case& c) {
  c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Polls `condition` from the worker until it holds; false after a few seconds without. The
// bound only ends a failing test; nothing is timed.
template <class Condition>
bool AwaitOnWorker(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A window that counts its paints and records its width, readable from the worker.
class PaintCountingWindow : public QWidget {
 public:
  std::atomic<int> paints{0};
  std::atomic<int> width{0};

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
  void resizeEvent(QResizeEvent* event) override {
    width = event->size().width();
    QWidget::resizeEvent(event);
  }
};

class WorkerStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(200, 100);
    button_ = new QPushButton("Press", &window_);
    button_->setGeometry(10, 10, 80, 30);
    QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Nothing left over from showing the window.
    QCoreApplication::processEvents();
  }

  QWindow* Handle() { return window_.windowHandle(); }

  PaintCountingWindow window_;
  QPushButton* button_ = nullptr;
  int clicks_ = 0;
};

TEST_F(WorkerStepTest, ReturnsTheStepsResultComputedOnAnotherThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ranOn;
  const std::unique_ptr<std::string> result = OnWorkerThread([&] {
    ranOn = std::this_thread::get_id();
    return std::make_unique<std::string>("repaired");
  });
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(*result, "repaired");
  EXPECT_NE(ranOn, caller);

  // A step without a result runs to its end before the call returns.
  bool ran = false;
  OnWorkerThread([&] {
    std::this_thread::sleep_for(20ms);
    ran = true;
  });
  EXPECT_TRUE(ran);
}

TEST_F(WorkerStepTest, CalledOffTheWindowsThreadItWaitsForTheStep) {
  int result = 0;
  std::thread other([&] { result = OnWorkerThread([] { return 53; }); });
  other.join();
  EXPECT_EQ(result, 53);
}

TEST_F(WorkerStepTest, RethrowsThePlatformErrorOfTheStepOnTheCallersThread) {
  try {
    OnWorkerThread([]() -> int { throw platform::Error(75, "Path/File access error: busy"); });
    FAIL() << "no error came back";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.Number(), 75);
    EXPECT_EQ(error.Description(), "Path/File access error: busy");
  }
  // Any other exception comes back as itself too, and the next step runs as usual.
  EXPECT_THROW(OnWorkerThread([] { throw std::length_error("too long"); }), std::length_error);
  EXPECT_EQ(OnWorkerThread([] { return 1; }), 1);
}

// The worker is one thread kept between steps. A step that runs a step of its own must not
// wait for itself, and a child made by fork() has none of its parent's threads: both must run
// their steps rather than hang. They run in a child process with an alarm, so that a hang
// ends as a failure.
TEST_F(WorkerStepTest, AStepOfAStepAndAForkedChildsStepsRun) {
  const std::thread::id parentsWorker = OnWorkerThread([] { return std::this_thread::get_id(); });
  EXPECT_EQ(OnWorkerThread([] { return std::this_thread::get_id(); }), parentsWorker)
      << "each step had a thread of its own";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(10);
    int nested = 0;
    // Off the application's thread, the caller only waits: the child paints nothing.
    std::thread caller(
        [&] { nested = OnWorkerThread([] { return OnWorkerThread([] { return 7; }) + 1; }); });
    caller.join();
    ::_exit(nested == 8 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status)
              ? "the child hung, or died of signal " + std::to_string(WTERMSIG(status))
              : "the child's steps gave the wrong result");
}

// What asks the window to be drawn while the step works, and how it arrives.
struct PaintRequestCase {
  const char* name;
  // Made on the window's thread just before the step.
  bool updateBeforeTheStep;
  // Made by the window system while the step works (from the worker: the window system's
  // queue takes events from any thread).
  bool resizeDuringTheStep;
};

class PaintsDuringTheStep : public WorkerStepTest,
                            public ::testing::WithParamInterface<PaintRequestCase> {};

TEST_P(PaintsDuringTheStep, BeforeTheStepEnds) {
  const PaintRequestCase& c = GetParam();
  const int paintsBefore = window_.paints;
  QWindow* handle = Handle();
  const QRect wider(handle->geometry().topLeft(), QSize(260, 100));
  if (c.updateBeforeTheStep)
    window_.update();
  const bool painted = OnWorkerThread([&] {
    if (c.resizeDuringTheStep) {
      QWindowSystemInterface::handleGeometryChange(handle, wider);
      QWindowSystemInterface::handleExposeEvent(handle, QRect(QPoint(), wider.size()));
      if (!AwaitOnWorker([&] { return window_.width == 260; }))
        return false;
    }
    return AwaitOnWorker([&] { return window_.paints > paintsBefore; });
  });
  EXPECT_TRUE(painted);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, PaintsDuringTheStep,
    ::testing::Values(PaintRequestCase{"UpdateRequestedBeforehand", true, false},
                      PaintRequestCase{"ResizedByTheWindowSystem", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An object that notes the posted events it receives.
class Receiver : public QObject {
 public:
  std::atomic<int> customEvents{0};

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      ++customEvents;
      return true;
    }
    return QObject::event(e);
  }
};

TEST_F(WorkerStepTest, DeliversPostedEventsButHoldsBackTimersAndInputUntilEventsAreNextProcessed) {
  Receiver receiver;
  std::atomic<int> timerShots{0};
  std::atomic<int> queuedCalls{0};
  QTimer repeating;
  QObject::connect(&repeating, &QTimer::timeout, [&] { ++timerShots; });
  repeating.start(1);
  QMetaObject::invokeMethod(
      &receiver, [&] { ++queuedCalls; }, Qt::QueuedConnection);
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));

  QWindow* handle = Handle();
  const QPointF onButton = button_->mapTo(&window_, button_->rect().center());
  const QPointF onButtonGlobal = handle->mapToGlobal(onButton.toPoint());
  const int paintsBefore = window_.paints;
  window_.update();

  struct Seen {
    bool painted = false;
    int timerShots = -1;
    int queuedCalls = -1;
    int customEvents = -1;
  };
  const Seen seen = OnWorkerThread([&] {
    QWindowSystemInterface::handleMouseEvent(handle, onButton, onButtonGlobal, Qt::LeftButton,
                                             Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent(handle, onButton, onButtonGlobal, Qt::NoButton,
                                             Qt::LeftButton, QEvent::MouseButtonRelease);
    Seen s;
    // The paint shows that the window's thread has been through its rounds since; a few more
    // rounds give whatever it should not deliver every chance to show.
    s.painted = AwaitOnWorker([&] { return window_.paints > paintsBefore; });
    std::this_thread::sleep_for(100ms);
    s.timerShots = timerShots;
    s.queuedCalls = queuedCalls;
    s.customEvents = receiver.customEvents;
    return s;
  });
  EXPECT_TRUE(seen.painted);
  EXPECT_EQ(seen.timerShots, 0);
  EXPECT_EQ(clicks_, 0);
  // Posted events go through: a window system may hand its events over that way.
  EXPECT_EQ(seen.queuedCalls, 1);
  EXPECT_EQ(seen.customEvents, 1);

  // Nothing was lost: the next processing of events delivers all of it, the click included.
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while ((timerShots < 1 || clicks_ < 1) && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_GE(timerShots, 1);
  EXPECT_EQ(queuedCalls, 1);
  EXPECT_EQ(receiver.customEvents, 1);
  EXPECT_EQ(clicks_, 1);
}

}  // namespace
