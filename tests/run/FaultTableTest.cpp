// Every file operation of one file's maintenance failed in turn, once and from then on, for
// files in rollback mode, in WAL mode with committed frames, and with a hot journal: whatever
// fails, every row of the file stays under its listed name or under one of its siblings, and
// no "Ok" row stands for a step that did not take place.
//
// The faults come through two seams: the file services (each FileLen, FileCopy, Rename, Kill
// and Status) and SQLite's own file operations (each xRead, xWrite, xSync, xTruncate, xOpen
// and xDelete of the maintained file and its siblings, through a fault-injecting VFS). A
// counting run without faults first gives how many operations of each kind the maintenance
// makes; then each one of them is failed in a fresh program directory of its own.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/files/FaultInjectingFileServices.h"
#include "platform/files/HostFaults.h"
#include "run/GoToWork.h"
#include "tests/run/RunFixture.h"
#include "tests/support/ControlDatabaseFixture.h"
#include "tests/support/FaultInjectingVfs.h"
#include "tests/support/RecordingMessageBoxes.h"

namespace quorrel::test {
namespace {

using platform::FileOperation;

constexpr const char* kListed = "Q:\\data\\sales.mdb";
constexpr const char* kStem = "Q:\\data\\sales.";

// What a file holds, in a form two files can be compared by: rows, and sums over keys and
// texts. Empty when the file cannot be read as the table's database.
std::string Fingerprint(const std::filesystem::path& file) {
  if (!std::filesystem::is_regular_file(file))
    return {};
  try {
    // Read-write, so that a hot journal copied along with a sibling is rolled back as any
    // reader of that file would.
    platform::SqliteConnection db(file, platform::SqliteConnection::Mode::ReadWrite);
    platform::SqliteStatement select(
        db, "SELECT count(*), coalesce(sum(id), 0), coalesce(sum(length(v)), 0) FROM t");
    if (!select.Step())
      return {};
    return std::to_string(select.ColumnInt64(0)) + "/" + std::to_string(select.ColumnInt64(1)) +
           "/" + std::to_string(select.ColumnInt64(2));
  } catch (const platform::Error&) {
    return {};
  }
}

enum class Kind { Rollback, Wal, HotJournal };

// Writes the maintained file of kind `kind` at `host` and returns the fingerprint of what it
// holds as committed.
std::string MakeFile(const std::filesystem::path& host, Kind kind) {
  std::filesystem::create_directories(host.parent_path());
  {
    sqlite3* db = nullptr;
    sqlite3_open(host.c_str(), &db);
    sqlite3_exec(db, kind == Kind::Wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE",
                 nullptr, nullptr, nullptr);
    // Frames committed to the WAL stay there when this connection closes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
                 " INSERT INTO t(v) SELECT printf('%.*c', 300 + i, 'x') FROM n;"
                 "DELETE FROM t WHERE id % 3 = 0;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const std::string committed = Fingerprint(host);
  if (kind == Kind::HotJournal) {
    // A writer that dies in the middle of a transaction whose pages already reached the file.
    const pid_t child = ::fork();
    if (child == 0) {
      sqlite3* db = nullptr;
      sqlite3_open(host.c_str(), &db);
      sqlite3_exec(db,
                   "PRAGMA cache_size=1; BEGIN; UPDATE t SET v = v || 'changed';"
                   "DELETE FROM t WHERE id % 2 = 0;",
                   nullptr, nullptr, nullptr);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  return committed;
}

using platform::host::HostCall;

// The host calls under one directory, counted by kind, and failed from the nth on for as many
// calls as asked.
class HostCallFaults {
 public:
  explicit HostCallFaults(std::filesystem::path directory) : directory_(std::move(directory)) {}

  void Fail(HostCall kind, int nth, int errnum, int count) {
    faults_.push_back({kind, nth, count, errnum});
  }
  void Heal() { faults_.clear(); }
  int Count(HostCall kind) const {
    const auto found = counts_.find(kind);
    return found == counts_.end() ? 0 : found->second;
  }

  int Check(HostCall kind, const std::filesystem::path& path) {
    const std::string text = path.string();
    if (text.compare(0, directory_.string().size(), directory_.string()) != 0)
      return 0;
    const int ordinal = ++counts_[kind];
    for (const Entry& fault : faults_) {
      if (fault.kind == kind && ordinal >= fault.nth && ordinal < fault.nth + fault.count)
        return fault.errnum;
    }
    return 0;
  }

 private:
  struct Entry {
    HostCall kind;
    int nth;
    int count;
    int errnum;
  };
  std::filesystem::path directory_;
  std::vector<Entry> faults_;
  std::map<HostCall, int> counts_;
};

// One program directory with the maintained file listed, the run's window, every box
// answered, and the three fault seams in front of the real services.
class Scenario {
 public:
  explicit Scenario(Kind kind)
      : vfs_(FaultInjectingVfs::Under(fixture_.Drive().HostPath("data"))),
        host_(fixture_.Drive().HostPath("data")),
        useHost_([this](HostCall call, const std::filesystem::path& path) {
          return host_.Check(call, path);
        }) {
    committed_ = MakeFile(fixture_.Drive().HostPath("data/sales.mdb"), kind);
    fixture_.AddListedFile(kListed, "", "1", true);
    window_.Data1().SetDatabaseName(fixture_.ControlDatabase());
    window_.Data1().SetRecordSource("tblFiles");
    window_.Data1().Refresh();
  }

  platform::FaultInjectingFileServices& Files() { return faults_; }
  TestRunWindow& Window() { return window_; }
  FaultInjectingVfs& Vfs() { return vfs_; }
  HostCallFaults& Host() { return host_; }
  const std::string& Committed() const { return committed_; }

  void Run() {
    boxes_.QueueAnswer(6);
    errorCount_ = GoToWork(window_);
    vfs_.Heal();
    host_.Heal();
    faults_.Clear();
  }
  std::int16_t ErrorCount() const { return errorCount_; }

  std::vector<LogRow> LogRows() {
    platform::SqliteConnection db(fixture_.HostProgramDirectory() / "Files.mdb",
                                  platform::SqliteConnection::Mode::ReadOnly);
    platform::SqliteStatement select(db,
                                     "SELECT FileName, Action, Outcome FROM tblLog ORDER BY rowid");
    std::vector<LogRow> rows;
    while (select.Step())
      rows.push_back({select.ColumnText(0), select.ColumnText(1), select.ColumnText(2)});
    return rows;
  }
  std::filesystem::path HostFile(const std::string& suffix) {
    return fixture_.Drive().HostPath("data/sales." + suffix);
  }

 private:
  ControlDatabaseFixture fixture_;
  platform::FaultInjectingFileServices faults_{fixture_.Drive().Services()};
  platform::ScopedFileServices useFaults_{faults_};
  RecordingMessageBoxes boxes_;
  // The seams come before the window: the control database's connections (Data1's) are
  // opened through the shim and must be closed before it goes; in WAL mode closing deletes
  // the log through it.
  FaultInjectingVfs vfs_;
  HostCallFaults host_;
  platform::host::ScopedHostFaults useHost_;
  TestRunWindow window_;
  std::string committed_;
  std::int16_t errorCount_ = 0;
  // The workspace keeps the log rows' connection, opened through the shim as well, for the
  // next row; it goes first.
  struct ReleaseKeptConnection {
    ~ReleaseKeptConnection() { platform::DBEngine().Workspaces(0).ReleaseKeptDatabase(); }
  } releaseKept_;
};

struct Verdict {
  bool lost = false;
  std::string misreport;  // empty: every "Ok" row stands for a step that took place
};

bool HasOk(const std::vector<LogRow>& rows, const std::string& action) {
  for (const LogRow& row : rows) {
    if (row.outcome == "Ok" && row.action == action)
      return true;
  }
  return false;
}

// Whether a row tells of the step whose step text begins with `stepText` + the stem: its "Ok"
// row, or an error row whose action begins with that step text.
bool Attempted(const std::vector<LogRow>& rows, const std::string& stepText) {
  const std::string prefix = stepText + kStem + "CRB";
  for (const LogRow& row : rows) {
    if (row.action.rfind(prefix, 0) == 0 || row.action == "Delete backup file with CRB extenstion")
      return true;
  }
  return false;
}

// Judges the disk and the log after a run with a fault.
Verdict Judge(Scenario& scenario, bool deletionMayFindNothing) {
  Verdict verdict;
  const std::vector<LogRow> rows = scenario.LogRows();
  const std::string listed = Fingerprint(scenario.HostFile("mdb"));
  bool somewhere = listed == scenario.Committed();
  for (const char* suffix : {"RVB", "APB", "CRB"})
    somewhere = somewhere || Fingerprint(scenario.HostFile(suffix)) == scenario.Committed();
  verdict.lost = !somewhere;

  bool anyError = false;
  for (const LogRow& row : rows)
    anyError = anyError || row.outcome == "Error";
  if (listed != scenario.Committed() && !anyError) {
    verdict.misreport = "the listed name lacks the data and no error row says so";
  } else if (HasOk(rows, "Rename new file to orginal file name") &&
             listed != scenario.Committed()) {
    verdict.misreport = "\"Ok\" for the swap, but the listed name lacks the data";
  } else if (HasOk(rows, "Delete backup file with RVB extenstion") && !deletionMayFindNothing &&
             std::filesystem::exists(scenario.HostFile("RVB"))) {
    verdict.misreport = "\"Ok\" for deleting the backup, which is still there";
  } else if (HasOk(rows, "Delete backup file with CRB extenstion") && !deletionMayFindNothing &&
             std::filesystem::exists(scenario.HostFile("CRB"))) {
    verdict.misreport = "\"Ok\" for deleting the set-aside file, which is still there";
  } else if (HasOk(rows, "Rename orignal as .CRB") && !Attempted(rows, "Deleting ") &&
             !std::filesystem::exists(scenario.HostFile("CRB"))) {
    verdict.misreport = "\"Ok\" for setting the original aside, but there is no set-aside file";
  }
  return verdict;
}

// How many operations from the nth on fail: one, a short stretch (a disk that misbehaves for a
// moment), or every one.
enum class Span { Once, Stretch, Onwards };
constexpr int kStretch = 8;

const char* SpanText(Span span) {
  switch (span) {
    case Span::Once:
      return " once";
    case Span::Stretch:
      return " and the 7 after it";
    default:
      return " and after";
  }
}

// One way to fail: which seam, which operation, which error.
struct Fault {
  std::string group;  // the line of the printed table the fault counts on
  std::string label;
  std::function<void(Scenario&, int nth, Span span)> inject;
  std::function<int(Scenario&)> count;  // operations of this kind in a run without faults
  bool deletionMayFindNothing = false;  // a spurious "file not found" from a deletion
};

std::vector<Fault> Faults() {
  std::vector<Fault> faults;
  const std::vector<std::pair<FileOperation, const char*>> operations = {
      {FileOperation::kFileLen, "FileLen"},
      {FileOperation::kFileCopy, "FileCopy"},
      {FileOperation::kRename, "Rename"},
      {FileOperation::kKill, "Kill"},
      {FileOperation::kStatus, "Status"}};
  const std::vector<std::pair<int, const char*>> errnos = {
      {EIO, "EIO"}, {ENOSPC, "ENOSPC"}, {EACCES, "EACCES"}, {ENOENT, "ENOENT"}};
  for (const auto& [operation, opName] : operations) {
    for (const auto& [errnum, errName] : errnos) {
      faults.push_back(
          {opName, std::string(opName) + " " + errName,
           [operation = operation, errnum = errnum](Scenario& s, int nth, Span span) {
             // From the nth call on: the first nth - 1 pass.
             const int calls = span == Span::Once ? 1 : span == Span::Stretch ? kStretch : 64;
             for (int i = 0; i < calls; ++i)
               s.Files().FailCall(operation, nth + i, errnum);
           },
           [operation = operation](Scenario& s) { return s.Files().Calls(operation); },
           operation == FileOperation::kKill && errnum == ENOENT});
    }
  }
  const std::vector<HostCall> hostCalls = {
      HostCall::kCreate, HostCall::kCopyChunk, HostCall::kSyncFile, HostCall::kSyncDirectory,
      HostCall::kRename, HostCall::kUnlink,    HostCall::kTruncate};
  for (const HostCall call : hostCalls) {
    for (const auto& [errnum, errName] : errnos) {
      faults.push_back({std::string("host ") + platform::host::HostCallName(call),
                        std::string("host ") + platform::host::HostCallName(call) + " " + errName,
                        [call = call, errnum = errnum](Scenario& s, int nth, Span span) {
                          s.Host().Fail(call, nth, errnum,
                                        span == Span::Once      ? 1
                                        : span == Span::Stretch ? kStretch
                                                                : 1 << 20);
                        },
                        [call = call](Scenario& s) { return s.Host().Count(call); },
                        call == HostCall::kUnlink && errnum == ENOENT});
    }
  }
  struct VfsKind {
    VfsOp op;
    std::vector<std::pair<int, const char*>> results;
  };
  const std::vector<VfsKind> vfsKinds = {
      {VfsOp::Open, {{SQLITE_CANTOPEN, "CANTOPEN"}, {SQLITE_PERM, "PERM"}}},
      {VfsOp::Read, {{SQLITE_IOERR_READ, "IOERR"}, {SQLITE_PERM, "PERM"}}},
      {VfsOp::Write, {{SQLITE_IOERR_WRITE, "IOERR"}, {SQLITE_FULL, "FULL"}}},
      {VfsOp::Sync, {{SQLITE_IOERR_FSYNC, "IOERR"}, {SQLITE_FULL, "FULL"}}},
      {VfsOp::Truncate, {{SQLITE_IOERR_TRUNCATE, "IOERR"}}},
      {VfsOp::Delete, {{SQLITE_IOERR_DELETE, "IOERR"}}},
  };
  for (const VfsKind& kind : vfsKinds) {
    for (const auto& [result, resultName] : kind.results) {
      faults.push_back({std::string("sqlite ") + VfsOpName(kind.op),
                        std::string("sqlite ") + VfsOpName(kind.op) + " " + resultName,
                        [op = kind.op, result = result](Scenario& s, int nth, Span span) {
                          s.Vfs().Fail(op, static_cast<std::uint64_t>(nth), result,
                                       span == Span::Once      ? 1
                                       : span == Span::Stretch ? kStretch
                                                               : FaultInjectingVfs::kForever);
                        },
                        [op = kind.op](Scenario& s) { return static_cast<int>(s.Vfs().Count(op)); },
                        false});
    }
  }
  // Another program removes the compacted file just before the swap gives it the listed name.
  faults.push_back({"APB removed", "APB removed before the swap",
                    [](Scenario& s, int, Span) {
                      s.Window().onStepText = [&s](const std::string& text) {
                        if (text == std::string("Renaming ") + kStem + "APB with MDB exenstion")
                          std::filesystem::remove(s.HostFile("APB"));
                      };
                    },
                    [](Scenario&) { return 1; }, false});
  return faults;
}

struct Tally {
  int cases = 0;
  int lost = 0;
  int misreported = 0;
};

class FaultTable : public ::testing::TestWithParam<Kind> {};

TEST_P(FaultTable, NoFailureLosesDataOrReportsAFailedStepAsOk) {
  std::map<std::string, int> counts;
  {
    Scenario counting(GetParam());
    counting.Run();
    ASSERT_EQ(counting.ErrorCount(), 0) << "the run without faults must complete";
    for (const Fault& fault : Faults())
      counts[fault.label] = fault.count(counting);
  }

  std::map<std::string, Tally> tallies;
  Tally all;
  for (const Fault& fault : Faults()) {
    Tally& tally = tallies[fault.group];
    for (int nth = 1; nth <= counts[fault.label]; ++nth) {
      for (const Span span : {Span::Once, Span::Stretch, Span::Onwards}) {
        if (fault.label == "APB removed before the swap" && span != Span::Once)
          continue;
        Scenario scenario(GetParam());
        fault.inject(scenario, nth, span);
        scenario.Run();
        const Verdict verdict = Judge(scenario, fault.deletionMayFindNothing);
        ++tally.cases;
        ++all.cases;
        const std::string where = fault.label + " at call " + std::to_string(nth) + SpanText(span);
        if (verdict.lost) {
          ++tally.lost;
          ++all.lost;
          ADD_FAILURE() << "data lost: " << where;
        }
        if (!verdict.misreport.empty()) {
          ++tally.misreported;
          ++all.misreported;
          ADD_FAILURE() << "misreported (" << verdict.misreport << "): " << where;
        }
      }
    }
  }
  std::printf("%-22s %7s %6s %12s\n", "operation", "cases", "lost", "misreported");
  for (const auto& [label, tally] : tallies) {
    std::printf("%-22s %7d %6d %12d\n", label.c_str(), tally.cases, tally.lost, tally.misreported);
  }
  std::printf("%-22s %7d %6d %12d\n", "all", all.cases, all.lost, all.misreported);
}

INSTANTIATE_TEST_SUITE_P(Files, FaultTable,
                         ::testing::Values(Kind::Rollback, Kind::Wal, Kind::HotJournal),
                         [](const auto& info) {
                           switch (info.param) {
                             case Kind::Rollback:
                               return "Rollback";
                             case Kind::Wal:
                               return "Wal";
                             default:
                               return "HotJournal";
                           }
                         });

}  // namespace
}  // namespace quorrel::test
