// quorrel-run against the window's run over the same list and the same files: the maintenance
// of N listed databases of about 4 MB each (two rows in five deleted), once by GoToWork over
// a hidden window in this process (what Begin does, less the painting) and once by starting
// quorrel-run --yes as a child process, which adds the process start, the log-on and the
// reading of the list and of the log for its report. Every iteration starts from fresh copies
// of the files and of the control database, made outside the timing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchDrive.h"
#include "bench/SilentYes.h"
#include "data/ControlDatabase.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/toolkit/MessageBox.h"
#include "run/GoToWork.h"
#include "tools/ControlDatabaseSchema.h"
#include "tools/run/HiddenRunWindow.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 4000;  // of about 1 KB each

// B: as a program directory (control database, workgroup file, settings for quorrel-run) with
// a template database and `files` listed copies of it.
class Setting {
 public:
  explicit Setting(int files)
      : files_(files), directory_(drive_.Host("template.db").parent_path()) {
    platform::SqliteConnection(drive_.Host("template.db"), platform::SqliteConnection::Mode::Create)
        .Execute(
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
            "CREATE INDEX items_name ON items (name);"
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kRows) +
            ") INSERT INTO items SELECT i, 'item ' || i, randomblob(1000) FROM n; COMMIT;"
            "DELETE FROM items WHERE id % 5 IN (1, 3);");
    quorrel::CreateControlDatabase(drive_.Host("Files.template"));
    for (int i = 0; i < files_; ++i) {
      quorrel::AddListedFile(drive_.Host("Files.template"), "B:\\" + Name(i), "", "1", true);
    }
    std::ofstream(drive_.Host("Quorrel.ini"))
        << "[Drives]\nB=" << directory_.string() << "\n\n[Engine]\nDefaultPassword=bench\n";
  }

  // Fresh copies of every listed file and of the control database, nothing beside them.
  void Fresh() const {
    for (int i = 0; i < files_; ++i) {
      for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(drive_.Host(Name(i) + suffix));
      fs::copy_file(drive_.Host("template.db"), drive_.Host(Name(i)));
    }
    fs::remove(drive_.Host("Files.mdb"));
    fs::copy_file(drive_.Host("Files.template"), drive_.Host("Files.mdb"));
  }

  const fs::path& Directory() const { return directory_; }
  std::int64_t ListedBytes() const {
    return static_cast<std::int64_t>(fs::file_size(drive_.Host("template.db"))) * files_;
  }

 private:
  static std::string Name(int i) { return "file" + std::to_string(i) + ".mdb"; }

  quorrel::bench::BenchDrive drive_;
  int files_;
  fs::path directory_;
};

void Report(benchmark::State& state, const Setting& setting) {
  state.counters["files"] = static_cast<double>(state.range(0));
  state.SetBytesProcessed(state.iterations() * setting.ListedBytes());
}

void BM_WindowRun(benchmark::State& state) {
  const Setting setting(static_cast<int>(state.range(0)));
  const platform::ScopedProgramDirectory directory(setting.Directory());
  quorrel::bench::SilentYes boxes;
  const platform::ScopedMessageBoxProvider silent(boxes);
  for (auto _ : state) {
    state.PauseTiming();
    setting.Fresh();
    state.ResumeTiming();
    quorrel::HiddenRunWindow window;
    window.Data1().SetDatabaseName(quorrel::InProgramDirectory(quorrel::control::kFilesName));
    window.Data1().SetRecordSource(quorrel::control::kFilesTable);
    window.Data1().Refresh();
    if (quorrel::GoToWork(window) != 0)
      state.SkipWithError("the run counted errors");
  }
  Report(state, setting);
}

void BM_QuorrelRun(benchmark::State& state) {
  const Setting setting(static_cast<int>(state.range(0)));
  std::string program = QUORREL_RUN_BINARY;
  std::string yes = "--yes";
  std::string option = "-C";
  std::string directory = setting.Directory().string();
  char* argv[] = {program.data(), yes.data(), option.data(), directory.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    state.PauseTiming();
    setting.Fresh();
    state.ResumeTiming();
    pid_t child = 0;
    int status = 0;
    if (::posix_spawn(&child, program.c_str(), &quiet, nullptr, argv, environ) != 0 ||
        ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("quorrel-run failed");
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
  Report(state, setting);
}

BENCHMARK(BM_WindowRun)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuorrelRun)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
