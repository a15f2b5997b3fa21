// The run's copy, repair, compaction and deletions work off the window's thread, and the window is
// redrawn while they do; every other action stays on the window's thread.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QTest>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/FaultInjectingFileServices.h"
#include "tests/run/RunFixture.h"

namespace quorrel::test {
namespace {

using namespace std::chrono_literals;

// Counts, on the window's thread, the exposes its QWindow has handled.
class ExposeCounter : public QObject {
 public:
  explicit ExposeCounter(QWindow& window) : window_(window) { window_.installEventFilter(this); }
  ~ExposeCounter() override { window_.removeEventFilter(this); }
  std::atomic<int> handled{0};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Expose)
      ++handled;
    return false;
  }

 private:
  QWindow& window_;
};

// File services that notice every call made off the window's thread (the engine's repair and
// compaction reach the files through HostPath) and, at each, ask the window system to redraw
// the window and wait until the window's thread has handled that request: if the window's
// thread were not painting, the request would wait for the step to end.
class OffThreadCalls : public platform::FaultInjectingFileServices {
 public:
  struct Call {
    std::string stepText;
    bool redrawn;
  };

  OffThreadCalls(platform::FileServices& inner, QWindow& window, ExposeCounter& exposes)
      : FaultInjectingFileServices(inner),
        windowThread_(std::this_thread::get_id()),
        window_(window),
        exposes_(exposes) {}

  void SetStepText(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    stepText_ = text;
  }
  std::vector<Call> Calls() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  void FileCopy(std::string_view source, std::string_view destination) override {
    Notice();
    FaultInjectingFileServices::FileCopy(source, destination);
  }
  void Rename(std::string_view oldPath, std::string_view newPath) override {
    Notice();
    FaultInjectingFileServices::Rename(oldPath, newPath);
  }
  void Kill(std::string_view path) override {
    Notice();
    FaultInjectingFileServices::Kill(path);
  }
  platform::FileStatus Status(std::string_view path) override {
    Notice();
    return FaultInjectingFileServices::Status(path);
  }
  std::filesystem::path HostPath(std::string_view drivePath) override {
    Notice();
    return FaultInjectingFileServices::HostPath(drivePath);
  }

 private:
  void Notice() {
    if (std::this_thread::get_id() == windowThread_)
      return;
    const int before = exposes_.handled;
    QWindowSystemInterface::handleExposeEvent(&window_, QRect(QPoint(), window_.size()));
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (exposes_.handled == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({stepText_, exposes_.handled > before});
  }

  const std::thread::id windowThread_;
  QWindow& window_;
  ExposeCounter& exposes_;
  std::mutex mutex_;
  std::string stepText_;
  std::vector<Call> calls_;
};

class LongSteps : public RunTest {};

TEST_F(LongSteps, RunOffTheWindowsThreadWhileTheWindowIsRedrawn) {
  const std::string name = MakeDatabase("data\\sales.mdb");
  List(name);
  BindData1();
  window_.resize(300, 120);
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  ExposeCounter exposes(*window_.windowHandle());
  OffThreadCalls calls(faults_, *window_.windowHandle(), exposes);
  const platform::ScopedFileServices installed(calls);
  window_.onStepText = [&calls](const std::string& text) { calls.SetStepText(text); };

  Run();

  EXPECT_EQ(LogRows().size(), 6u);
  std::vector<std::string> steps;
  for (const OffThreadCalls::Call& call : calls.Calls()) {
    EXPECT_TRUE(call.redrawn) << call.stepText;
    if (steps.empty() || steps.back() != call.stepText)
      steps.push_back(call.stepText);
  }
  const std::string stem = name.substr(0, name.size() - 3);
  EXPECT_EQ(steps,
            (std::vector<std::string>{"Copying " + name, "Repairing " + name, "Compacting " + name,
                                      "Deleting " + stem + "CRB", "Deleting " + stem + "RVB"}));
}

}  // namespace
}  // namespace quorrel::test
