// The program's whole maintenance run against the shell script a user would write instead, on
// the same files: one large database, or many small ones. Each iteration runs both once, in
// alternating order (the program first on even iterations, the script first on odd ones), so
// that neither always meets the page cache and the disk as the other left them. Each run
// starts from fresh copies of the files and of the control database, made and synced to disk
// outside the timing; the two runs are timed with a steady clock and the iteration's manual
// time is their sum.
//
// The script is what "keep a backup, check, compact, swap in" comes to with the sqlite3 shell
// and coreutils: a free-space check against three times the file's size, cp and sync of the
// backup, quick_check, VACUUM INTO and sync of the compacted copy, quick_check of the copy, two
// renames, two removals and a sync of the directory. It is one sh invocation that loops over
// the files named on its command line (as `maintain.sh /data/*.mdb` would), not one per file:
// that is how a user runs it, and it does not charge the script a shell start per file. The
// program does more per file (an integrity_check rather than a quick_check, a durable record of
// what it is about to do, a log row after each step in the control database): those are part
// of what the ratio measures.
//
// Counters: quorrel_s and script_s, the mean time of one run; ratio, the mean of the
// iterations' quorrel/script ratios, with ratio_min and ratio_max; files and MiB, the files
// a run maintains and their size together.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "bench/BenchDrive.h"
#include "bench/SilentYes.h"
#include "data/ControlDatabase.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/toolkit/MessageBox.h"
#include "run/GoToWork.h"
#include "tools/ControlDatabaseSchema.h"
#include "tools/run/HiddenRunWindow.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kMebibyte = 1024 * 1024;
// The smallest of the many small files; the largest is the benchmark's second argument.
constexpr std::int64_t kSmallestBytes = 116 * 1024;
// Rows of about 1 KB (a 960-byte blob, small enough that four share a 4 KiB page however wide
// the id and the name grow), so that with the b-tree's interior pages about 1020 make a MiB.
constexpr std::int64_t kRowsPerMebibyte = 1020;

// The user's script. `set -e` is not relied on: every step that can fail says so and exits,
// so that the benchmark's check of the exit status is the check of every step.
constexpr const char* kScript = R"(#!/bin/sh
# Keeps a synced backup of every database named on the command line, checks it, compacts it
# into a new file, checks that, swaps it in and removes the old file and the backup.
for f in "$@"; do
  dir=$(dirname "$f")
  stem=${f%.*}
  size=$(stat -c %s "$f") || exit 1
  free=$(( $(stat -f -c '%a * %S' "$dir") )) || exit 1
  if [ "$free" -lt $(( 3 * size )) ]; then
    echo "$f: not enough free space" >&2; exit 1
  fi
  cp "$f" "$stem.RVB" && sync "$stem.RVB" || exit 1
  check=$(sqlite3 "$f" 'PRAGMA quick_check') || exit 1
  if [ "$check" != ok ]; then
    echo "$f: $check" >&2; exit 1
  fi
  sqlite3 "$f" "VACUUM INTO '$stem.APB'" && sync "$stem.APB" || exit 1
  check=$(sqlite3 "$stem.APB" 'PRAGMA quick_check') || exit 1
  if [ "$check" != ok ]; then
    echo "$stem.APB: $check" >&2; exit 1
  fi
  mv "$f" "$stem.CRB" && mv "$stem.APB" "$f" || exit 1
  rm "$stem.CRB" && rm "$stem.RVB" || exit 1
  sync "$dir" || exit 1
done
)";

std::int64_t CountRows(const fs::path& file) {
  const platform::SqliteConnection connection(file, platform::SqliteConnection::Mode::ReadOnly);
  platform::SqliteStatement count(connection, "SELECT count(*) FROM items");
  count.Step();
  return count.ColumnInt64(0);
}

// B: as a program directory with `files` listed databases and the script beside them. One
// file is `largestMebibytes` MiB; more are spread evenly from kSmallestBytes up to that size.
// Each has a third of its rows deleted again, which leaves a third of the room in its pages
// empty for the compaction to reclaim. The templates are made once; Fresh() copies them under the
// listed names.
class Setting {
 public:
  Setting(int files, int largestMebibytes) : directory_(drive_.Host("Files.mdb").parent_path()) {
    fs::create_directory(drive_.Host("templates"));
    quorrel::CreateControlDatabase(drive_.Host("templates/Files.mdb"));
    const std::int64_t largest = largestMebibytes * kMebibyte;
    for (int i = 0; i < files; ++i) {
      const std::int64_t bytes =
          files == 1 ? largest : kSmallestBytes + (largest - kSmallestBytes) * i / (files - 1);
      const std::string name = "file" + std::to_string(i);
      const fs::path templateFile = drive_.Host("templates/" + name + ".mdb");
      platform::SqliteConnection(templateFile, platform::SqliteConnection::Mode::Create)
          .Execute(
              "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
              "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
              "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(std::max<std::int64_t>(3, bytes * kRowsPerMebibyte / kMebibyte)) +
              ") INSERT INTO items SELECT i, 'item ' || i, randomblob(960) FROM n; COMMIT;"
              "DELETE FROM items WHERE id % 3 = 1;");
      quorrel::AddListedFile(drive_.Host("templates/Files.mdb"), "B:\\" + name + ".mdb", "", "1",
                             true);
      files_.push_back({drive_.Host(name + ".mdb"), drive_.Host(name), templateFile,
                        static_cast<std::int64_t>(fs::file_size(templateFile)),
                        CountRows(templateFile)});
      totalBytes_ += files_.back().bytes;
    }
    script_ = drive_.Host("maintain.sh");
    std::ofstream(script_) << kScript;
  }

  // Fresh copies of every listed file and of the control database, nothing left beside them
  // by an earlier run, all of it on disk so that the timed run does not pay for its writing.
  void Fresh() const {
    for (const ListedFile& file : files_) {
      fs::remove(file.listed);
      for (const char* suffix : {".RVB", ".APB", ".CRB"})
        fs::remove(Sibling(file, suffix));
      fs::copy_file(file.source, file.listed);
    }
    fs::remove(drive_.Host("Files.mdb"));
    fs::remove(drive_.Host("Maintenance.rec"));
    fs::copy_file(drive_.Host("templates/Files.mdb"), drive_.Host("Files.mdb"));
    ::sync();
  }

  // What is wrong with the files after a run, or empty: every listed file there, compacted
  // (smaller than its template) and holding its rows still; none of its siblings left.
  std::string Problems() const {
    for (const ListedFile& file : files_) {
      std::error_code error;
      const std::uintmax_t bytes = fs::file_size(file.listed, error);
      if (error || bytes == 0)
        return file.listed.string() + " is missing or empty";
      if (static_cast<std::int64_t>(bytes) >= file.bytes)
        return file.listed.string() + " was not compacted";
      if (CountRows(file.listed) != file.rows)
        return file.listed.string() + " lost rows";
      for (const char* suffix : {".RVB", ".APB", ".CRB"}) {
        if (fs::exists(Sibling(file, suffix)))
          return Sibling(file, suffix).string() + " was left behind";
      }
    }
    return {};
  }

  // The script's command line: sh, the script, every listed file.
  std::vector<std::string> ScriptCommand() const {
    std::vector<std::string> command = {"/bin/sh", script_.string()};
    for (const ListedFile& file : files_)
      command.push_back(file.listed.string());
    return command;
  }

  const fs::path& Directory() const { return directory_; }
  int Files() const { return static_cast<int>(files_.size()); }
  double Mebibytes() const { return static_cast<double>(totalBytes_) / kMebibyte; }

 private:
  struct ListedFile {
    fs::path listed;
    fs::path stem;
    fs::path source;
    std::int64_t bytes;
    std::int64_t rows;
  };

  static fs::path Sibling(const ListedFile& file, const char* suffix) {
    return fs::path(file.stem.string() + suffix);
  }

  quorrel::bench::BenchDrive drive_;
  fs::path directory_;
  fs::path script_;
  std::vector<ListedFile> files_;
  std::int64_t totalBytes_ = 0;
};

// GoToWork over a hidden window whose list is the control database, as Begin runs it; the
// window is made and its list read before the clock starts. Empty, or what went wrong.
std::string RunQuorrel(double& seconds) {
  quorrel::HiddenRunWindow window;
  window.Data1().SetDatabaseName(quorrel::InProgramDirectory(quorrel::control::kFilesName));
  window.Data1().SetRecordSource(quorrel::control::kFilesTable);
  window.Data1().Refresh();
  const Clock::time_point start = Clock::now();
  const std::int16_t errors = quorrel::GoToWork(window);
  seconds = std::chrono::duration<double>(Clock::now() - start).count();
  QCoreApplication::processEvents();
  return errors == 0 ? std::string() : "the run counted " + std::to_string(errors) + " errors";
}

// The script as a child process, its output discarded but for its complaints. Empty, or what
// went wrong.
std::string RunScript(const std::vector<std::string>& command, double& seconds) {
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = ::posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ);
  const bool waited = spawned == 0 && ::waitpid(child, &status, 0) == child;
  seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&quiet);
  if (!waited)
    return "the script could not be started";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the script failed";
  return {};
}

void BM_RunVersusScript(benchmark::State& state) {
  const Setting setting(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const platform::ScopedProgramDirectory directory(setting.Directory());
  quorrel::bench::SilentYes boxes;
  const platform::ScopedMessageBoxProvider silent(boxes);
  const std::vector<std::string> script = setting.ScriptCommand();
  double quorrelTotal = 0;
  double scriptTotal = 0;
  double ratioTotal = 0;
  double ratioMin = std::numeric_limits<double>::infinity();
  double ratioMax = 0;
  std::int64_t pairs = 0;
  for (auto _ : state) {
    const bool quorrelFirst = pairs % 2 == 0;
    double quorrelSeconds = 0;
    double scriptSeconds = 0;
    std::string problem;
    for (int turn = 0; turn < 2 && problem.empty(); ++turn) {
      const bool quorrelTurn = (turn == 0) == quorrelFirst;
      setting.Fresh();
      problem = quorrelTurn ? RunQuorrel(quorrelSeconds) : RunScript(script, scriptSeconds);
      if (problem.empty())
        problem = setting.Problems();
      if (!problem.empty())
        problem = (quorrelTurn ? "Quorrel: " : "script: ") + problem;
    }
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
    state.SetIterationTime(quorrelSeconds + scriptSeconds);
    const double ratio = quorrelSeconds / scriptSeconds;
    quorrelTotal += quorrelSeconds;
    scriptTotal += scriptSeconds;
    ratioTotal += ratio;
    ratioMin = std::min(ratioMin, ratio);
    ratioMax = std::max(ratioMax, ratio);
    ++pairs;
  }
  if (pairs > 0) {
    const auto mean = [pairs](double total) { return total / static_cast<double>(pairs); };
    state.counters["quorrel_s"] = mean(quorrelTotal);
    state.counters["script_s"] = mean(scriptTotal);
    state.counters["ratio"] = mean(ratioTotal);
    state.counters["ratio_min"] = ratioMin;
    state.counters["ratio_max"] = ratioMax;
  }
  state.counters["files"] = setting.Files();
  state.counters["MiB"] = setting.Mebibytes();
}

// One file of 500 MiB; 200 files from 116 KiB to 2 MiB. Three pairs each keep the whole
// benchmark to a few minutes on a busy machine.
BENCHMARK(BM_RunVersusScript)
    ->ArgNames({"files", "largest_MiB"})
    ->Args({1, 500})
    ->Args({200, 2})
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseManualTime();

}  // namespace
