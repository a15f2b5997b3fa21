// The longest time the window goes without answering the window system's requests to redraw
// it during a run over one large database file. The run's window is shown (offscreen, or on
// X11 with QT_QPA_PLATFORM=xcb under an X server such as `xvfb-run -a`) and a thread standing
// in for the window system asks every few milliseconds for the whole window to be redrawn, as
// a window dragged across it does. The window's thread notes each time it
// handles such a request (an expose of the window, which redraws it from its backing store)
// or paints the window; the longest gap between two of them, or between the run's start or
// end and the nearest one, is the figure. Every iteration starts from a fresh copy of the file
// and of the control database, made outside the timing.
#include <benchmark/benchmark.h>
#include <qpa/qwindowsysteminterface.h>
#ifdef QUORREL_BENCH_XCB
#include <xcb/xcb.h>
#endif

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/BenchDrive.h"
#include "bench/SilentYes.h"
#include "data/ControlDatabase.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/toolkit/MessageBox.h"
#include "run/GoToWork.h"
#include "tools/ControlDatabaseSchema.h"
#include "tools/run/HiddenRunWindow.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How often the stand-in window system asks for a repaint.
constexpr std::chrono::milliseconds kRequestInterval{5};

// Notes, on the window's thread, when a window is redrawn: an expose handled by its QWindow,
// or a paint of its widget.
class PaintClock : public QObject {
 public:
  explicit PaintClock(QWidget& widget) : widget_(widget), window_(*widget.windowHandle()) {
    widget_.installEventFilter(this);
    window_.installEventFilter(this);
  }
  ~PaintClock() override {
    window_.removeEventFilter(this);
    widget_.removeEventFilter(this);
  }

  void Start() {
    last_ = Clock::now();
    longest_ = {};
    redraws_ = 0;
  }
  // The longest gap so far, the one up to now included.
  Clock::duration Stop() {
    Note();
    return longest_;
  }
  int Redraws() const { return redraws_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((watched == &widget_ && event->type() == QEvent::Paint) ||
        (watched == &window_ && event->type() == QEvent::Expose)) {
      Note();
      ++redraws_;
    }
    return false;
  }

 private:
  void Note() {
    const Clock::time_point now = Clock::now();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }

  QWidget& widget_;
  QWindow& window_;
  Clock::time_point last_;
  Clock::duration longest_{};
  int redraws_ = 0;
};

// Asks for `window` to be redrawn from a thread of its own while it lives. On X11 the requests
// go through the X server, from a connection of their own: an area cleared with exposures
// makes the server send the window an Expose event, as a window moved off it does, and the
// program sees it only when its thread reads its X connection. Elsewhere (offscreen) they go
// into the window system's event queue, which takes events from any thread.
class RepaintRequests {
 public:
  explicit RepaintRequests(QWindow& window)
      : window_(window), size_(window.geometry().size()), thread_([this] { Loop(); }) {}
  ~RepaintRequests() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Loop() {
#ifdef QUORREL_BENCH_XCB
    if (QGuiApplication::platformName() == "xcb") {
      xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
      const auto id = static_cast<xcb_window_t>(window_.winId());
      while (!stop_ && xcb_connection_has_error(connection) == 0) {
        xcb_clear_area(connection, 1, id, 0, 0, 0, 0);
        xcb_flush(connection);
        std::this_thread::sleep_for(kRequestInterval);
      }
      xcb_disconnect(connection);
      return;
    }
#endif
    while (!stop_) {
      QWindowSystemInterface::handleExposeEvent(&window_, QRect(QPoint(), size_));
      std::this_thread::sleep_for(kRequestInterval);
    }
  }

  QWindow& window_;
  const QSize size_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// B: as a program directory with one listed database of about `mebibytes` MiB, a third of its
// rows deleted again so that the compaction has pages to drop.
class LargeFileSetting {
 public:
  explicit LargeFileSetting(int mebibytes) {
    const int rows = mebibytes * 800;  // of about 1 KB each, with the pages' own room
    platform::SqliteConnection(drive_.Host("template.db"), platform::SqliteConnection::Mode::Create)
        .Execute(
            "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(rows) +
            ") INSERT INTO items SELECT i, 'item ' || i, randomblob(1000) FROM n; COMMIT;"
            "DELETE FROM items WHERE id % 3 = 1;");
    quorrel::CreateControlDatabase(drive_.Host("Files.template"));
    quorrel::AddListedFile(drive_.Host("Files.template"), "B:\\large.mdb", "", "1", true);
  }

  void Fresh() const {
    for (const char* suffix : {"large.mdb", "large.RVB", "large.APB", "large.CRB", "Files.mdb"})
      fs::remove(drive_.Host(suffix));
    fs::copy_file(drive_.Host("template.db"), drive_.Host("large.mdb"));
    fs::copy_file(drive_.Host("Files.template"), drive_.Host("Files.mdb"));
  }

  fs::path Directory() const { return drive_.Host("Files.mdb").parent_path(); }
  double Mebibytes() const {
    return static_cast<double>(fs::file_size(drive_.Host("template.db"))) / (1024.0 * 1024.0);
  }

 private:
  quorrel::bench::BenchDrive drive_;
};

void BM_LongestRepaintGapDuringRun(benchmark::State& state) {
  const LargeFileSetting setting(static_cast<int>(state.range(0)));
  const platform::ScopedProgramDirectory directory(setting.Directory());
  quorrel::bench::SilentYes boxes;
  const platform::ScopedMessageBoxProvider silent(boxes);
  double longestMs = 0;
  int redraws = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setting.Fresh();
    quorrel::HiddenRunWindow window;
    window.resize(400, 200);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
      state.SkipWithError("the window was never shown");
      break;
    }
    window.Data1().SetDatabaseName(quorrel::InProgramDirectory(quorrel::control::kFilesName));
    window.Data1().SetRecordSource(quorrel::control::kFilesTable);
    window.Data1().Refresh();
    QCoreApplication::processEvents();
    PaintClock clock(window);
    state.ResumeTiming();
    {
      const RepaintRequests requests(*window.windowHandle());
      clock.Start();
      if (quorrel::GoToWork(window) != 0)
        state.SkipWithError("the run counted errors");
      longestMs =
          std::max(longestMs, std::chrono::duration<double, std::milli>(clock.Stop()).count());
      redraws += clock.Redraws();
    }
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["longest_gap_ms"] = longestMs;
  state.counters["redraws_per_run"] =
      static_cast<double>(redraws) /
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["file_MiB"] = setting.Mebibytes();
}

BENCHMARK(BM_LongestRepaintGapDuringRun)
    ->Arg(500)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
