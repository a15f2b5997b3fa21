// An interrupted run heals itself: a child process maintains three files (rollback mode, WAL
// with committed frames, a hot journal) and is killed with SIGKILL at each mutating file
// operation in turn: every mutating host call of the file services, of the engine's new files
// and of the maintenance record (each creation, copy chunk, sync, rename, unlink and
// truncation, through the host-call hook) and each write, sync, truncation and deletion SQLite
// makes on the listed files and their siblings (through the test VFS). After each kill
// every file's rows must be whole under its listed name or a sibling; then a second run in a
// fresh process must complete every file and leave nothing behind.
//
// The child is this test binary, run again with QUORREL_CRASH_DIR set: CrashPointChild.Run
// maintains the files under that directory and QUORREL_CRASH_AT says at which operation it
// is killed (0: never; it then writes how many operations it met to QUORREL_CRASH_COUNT).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/DatabaseEngine.h"
#include "platform/files/DriveMap.h"
#include "platform/files/HostFaults.h"
#include "platform/files/PosixFileServices.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/toolkit/DataControl.h"
#include "run/GoToWork.h"
#include "run/MaintenanceRecord.h"
#include "tests/run/DatabaseKinds.h"
#include "tests/run/RunFixture.h"
#include "tests/support/ControlDatabaseFixture.h"
#include "tests/support/FaultInjectingVfs.h"
#include "tests/support/RecordingMessageBoxes.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 60;
// The files of the run, by their names in data\, in the order they are listed.
const std::vector<std::string> kFiles = {"roll.mdb", "wal.mdb", "hot.mdb"};

// Counts the mutating operations and kills the process at the chosen one.
class KillSwitch {
 public:
  explicit KillSwitch(long at) : at_(at) {}
  void Tick() {
    const long now = ++count_;
    if (now == at_)
      ::kill(::getpid(), SIGKILL);
  }
  long Count() const { return count_; }

 private:
  long at_;
  std::atomic<long> count_{0};
};

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

TEST(CrashPointChild, Run) {
  const std::string root = Env("QUORREL_CRASH_DIR");
  if (root.empty())
    GTEST_SKIP() << "only run as the crash-point test's child";
  KillSwitch kill(std::atol(Env("QUORREL_CRASH_AT")));

  platform::DriveMap drives = platform::DriveMap::Default();
  drives.Map('Q', root);
  platform::PosixFileServices posix(std::move(drives));
  posix.ChDrive("Q");
  platform::ScopedFileServices useServices(posix);
  // What the kill points are, by kind, for the report.
  std::mutex kindsMutex;
  std::map<std::string, long> kinds;
  auto tally = [&](const std::string& kind) {
    const std::lock_guard<std::mutex> lock(kindsMutex);
    ++kinds[kind];
  };
  platform::host::ScopedHostFaults hook([&](platform::host::HostCall call, const fs::path&) {
    tally(platform::host::HostCallName(call));
    kill.Tick();
    return 0;
  });
  platform::ScopedProgramDirectory programDirectory(fs::path(root) / "Quorrel");
  platform::DatabaseEngine engine;
  engine.SetSystemDB("Q:\\Quorrel\\System.mdw");
  engine.SetDefaultUser(ControlDatabaseFixture::kUser);
  engine.SetDefaultPassword(ControlDatabaseFixture::kPassword);
  platform::ScopedDatabaseEngine useEngine(engine);
  FaultInjectingVfs vfs(FaultInjectingVfs::Under(fs::path(root) / "data"));
  vfs.Observe([&](VfsOp op, std::string_view, std::uint64_t) {
    if (IsMutating(op)) {
      tally(std::string("sqlite-") + VfsOpName(op));
      kill.Tick();
    }
  });
  RecordingMessageBoxes boxes;
  boxes.QueueAnswer(6);
  TestRunWindow window;
  window.Data1().SetDatabaseName("Q:\\Quorrel\\Files.mdb");
  window.Data1().SetRecordSource("tblFiles");
  window.Data1().Refresh();

  GoToWork(window);
  // The log rows' connection, which the workspace keeps, was opened through the shim.
  engine.Workspaces(0).ReleaseKeptDatabase();

  std::ofstream count(Env("QUORREL_CRASH_COUNT"));
  count << kill.Count() << '\n';
  for (const auto& [kind, calls] : kinds)
    count << kind << ' ' << calls << '\n';
}

// Runs the child over `root`; answers how it ended: the exit status, or 128 + the signal.
int RunChild(const fs::path& root, long killAt, const fs::path& countFile) {
  const pid_t pid = fork();
  if (pid == 0) {
    ::setenv("QUORREL_CRASH_DIR", root.c_str(), 1);
    ::setenv("QUORREL_CRASH_AT", std::to_string(killAt).c_str(), 1);
    ::setenv("QUORREL_CRASH_COUNT", countFile.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string self = fs::read_symlink("/proc/self/exe");
    // The child's own report would bury the figures.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(self.c_str(), self.c_str(), "--gtest_filter=CrashPointChild.Run", "--gtest_brief=1",
            static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct LogRow {
  std::string fileName, action, outcome;
  bool operator==(const LogRow&) const = default;
};

std::vector<LogRow> ReadLog(const fs::path& controlDatabase) {
  std::vector<LogRow> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(controlDatabase.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT FileName, Action, Outcome FROM tblLog ORDER BY rowid", -1,
                       &select, nullptr);
    while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
      auto text = [&](int column) {
        const unsigned char* value = sqlite3_column_text(select, column);
        return value == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(value));
      };
      rows.push_back({text(0), text(1), text(2)});
    }
    sqlite3_finalize(select);
  }
  sqlite3_close(db);
  return rows;
}

void CopyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// Whether the rows of the file named `name` in data\ are whole under its listed name or one of
// its siblings. Checked on a copy of the folder, so that no check changes what the next run
// finds.
bool DataWhole(const fs::path& data, const fs::path& scratch, const std::string& name,
               const std::string& content) {
  CopyTree(data, scratch);
  const std::string stem = name.substr(0, name.size() - 3);
  for (const std::string& candidate : {name, stem + "APB", stem + "CRB", stem + "RVB"}) {
    if (fs::exists(scratch / candidate) && SoundContent(scratch / candidate) == content)
      return true;
  }
  return false;
}

std::vector<LogRow> OkRows(const std::string& name) {
  return {{name, "Repair", "Ok"},
          {name, "Compact file into new file with APB extenstion", "Ok"},
          {name, "Rename orignal as .CRB", "Ok"},
          {name, "Rename new file to orginal file name", "Ok"},
          {name, "Delete backup file with CRB extenstion", "Ok"},
          {name, "Delete backup file with RVB extenstion", "Ok"}};
}

// Whether the rows a second run wrote are, for every file in turn, at most one recovery row
// ("Ok") and then its six "Ok" rows, with nothing else.
bool CompleteRun(const std::vector<LogRow>& rows, std::string* why) {
  std::size_t at = 0;
  for (const std::string& file : kFiles) {
    const std::string name = "Q:\\data\\" + file;
    if (at < rows.size() && rows[at].fileName == name && rows[at].action.starts_with("Recovery:")) {
      if (rows[at].outcome != "Ok") {
        *why = "recovery row: " + rows[at].action;
        return false;
      }
      ++at;
    }
    for (const LogRow& expected : OkRows(name)) {
      if (at >= rows.size() || !(rows[at] == expected)) {
        *why = at < rows.size() ? "row " + std::to_string(at) + ": " + rows[at].fileName + " | " +
                                      rows[at].action + " | " + rows[at].outcome
                                : "rows missing for " + name;
        return false;
      }
      ++at;
    }
  }
  if (at != rows.size()) {
    *why = "extra row: " + rows[at].action;
    return false;
  }
  return true;
}

// Names that must not be there after a complete run: anything in data\ but the listed files,
// and in the program directory anything but its three files.
std::vector<std::string> Leftovers(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(root / "data")) {
    const std::string name = item.path().filename().native();
    if (std::find(kFiles.begin(), kFiles.end(), name) == kFiles.end())
      names.push_back("data/" + name);
  }
  for (const auto& item : fs::directory_iterator(root / "Quorrel")) {
    const std::string name = item.path().filename().native();
    // The maintenance record stays between runs, and counts only while it names something.
    if (name == "Maintenance.rec" && quorrel::MaintenanceRecord(item.path()).Load().empty())
      continue;
    if (name != "Files.mdb" && name != "System.mdw" && name != "Files.mdb-journal")
      names.push_back("Quorrel/" + name);
  }
  return names;
}

TEST(CrashPoints, EveryKillPointLosesNothingAndTheNextRunCompletesAndLeavesNothing) {
  // The starting state: a program directory with the three files listed.
  ControlDatabaseFixture fixture;
  fixture.Drive().MakeDirectory("data");
  const fs::path data = fixture.Drive().HostPath("data");
  MakeRollbackDatabase(data / "roll.mdb", kRows);
  MakeWalDatabase(data / "wal.mdb", kRows);
  MakeHotJournalDatabase(data / "hot.mdb", kRows);
  ASSERT_TRUE(fs::exists(data / "wal.mdb-wal") && fs::file_size(data / "wal.mdb-wal") > 0);
  ASSERT_TRUE(fs::exists(data / "hot.mdb-journal"));
  for (const std::string& file : kFiles)
    fixture.AddListedFile("Q:\\data\\" + file, "", "1", true);

  const fs::path base = fixture.Drive().Root().parent_path() /
                        (fixture.Drive().Root().filename().native() + "-crash");
  const fs::path start = base / "start";
  const fs::path work = base / "work";
  const fs::path scratch = base / "scratch";
  const fs::path countFile = base / "count";
  fs::create_directories(base);
  CopyTree(fixture.Drive().Root(), start);
  struct RemoveAtEnd {
    fs::path path;
    ~RemoveAtEnd() {
      std::error_code error;
      fs::remove_all(path, error);
    }
  } removeAtEnd{base};

  // What each file holds: its committed rows, the hot journal's change rolled back.
  std::map<std::string, std::string> contents;
  CopyTree(start / "data", scratch);
  for (const std::string& file : kFiles) {
    contents[file] = SoundContent(scratch / file);
    ASSERT_TRUE(contents[file].starts_with(std::to_string(kRows) + "/")) << contents[file];
  }

  // A run without a kill counts the operations, and must itself be complete.
  CopyTree(start, work);
  ASSERT_EQ(RunChild(work, 0, countFile), 0);
  long points = 0;
  std::string kindsText;
  {
    std::ifstream count(countFile);
    count >> points;
    std::string kind;
    long calls = 0;
    while (count >> kind >> calls)
      kindsText += (kindsText.empty() ? "" : ", ") + kind + " " + std::to_string(calls);
  }
  ASSERT_GT(points, 0);
  std::string why;
  ASSERT_TRUE(CompleteRun(ReadLog(work / "Quorrel" / "Files.mdb"), &why)) << why;
  ASSERT_EQ(Leftovers(work), std::vector<std::string>{});

  long killed = 0;
  long lost = 0;
  long complete = 0;
  long leftovers = 0;
  std::vector<std::string> failures;
  for (long at = 1; at <= points; ++at) {
    CopyTree(start, work);
    const int end = RunChild(work, at, countFile);
    if (end == 128 + SIGKILL)
      ++killed;
    else
      failures.push_back("kill point " + std::to_string(at) +
                         " not reached: " + std::to_string(end));
    for (const std::string& file : kFiles) {
      if (!DataWhole(work / "data", scratch, file, contents.at(file))) {
        ++lost;
        failures.push_back("kill point " + std::to_string(at) + ": rows of " + file + " lost");
      }
    }
    const std::size_t before = ReadLog(work / "Quorrel" / "Files.mdb").size();
    const int second = RunChild(work, 0, countFile);
    std::vector<LogRow> rows = ReadLog(work / "Quorrel" / "Files.mdb");
    rows.erase(rows.begin(),
               rows.begin() + static_cast<std::ptrdiff_t>(std::min(before, rows.size())));
    bool whole = second == 0;
    for (const std::string& file : kFiles)
      whole = whole && SoundContent(work / "data" / file) == contents.at(file);
    if (whole && CompleteRun(rows, &why)) {
      ++complete;
    } else {
      failures.push_back("kill point " + std::to_string(at) + ": second run incomplete (" +
                         std::to_string(second) + "): " + why);
    }
    const std::vector<std::string> left = Leftovers(work);
    leftovers += static_cast<long>(left.size());
    for (const std::string& name : left)
      failures.push_back("kill point " + std::to_string(at) + ": left " + name);
  }

  std::printf(
      "kill points: %ld (killed at %ld), data lost: %ld, second runs complete: %ld of %ld, "
      "leftovers: %ld\n",
      points, killed, lost, complete, points, leftovers);
  std::printf("kill points by kind: %s\n", kindsText.c_str());
  for (std::size_t i = 0; i < failures.size() && i < 40; ++i)
    ADD_FAILURE() << failures[i];
  EXPECT_EQ(killed, points);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(complete, points);
  EXPECT_EQ(leftovers, 0);
}

}  // namespace
}  // namespace quorrel::test
