#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/FaultInjectingVfs.h"
#include "tests/support/TempDrive.h"

namespace quorrel::test {
namespace {

// A raw connection, so that the shim is tested without the engine's error handling.
class Db {
 public:
  explicit Db(const std::filesystem::path& file) {
    openResult_ =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_extended_result_codes(db_, 1);
  }
  ~Db() { sqlite3_close_v2(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  int OpenResult() const { return openResult_; }
  // The extended result of running `sql` to its end.
  int Run(const std::string& sql) {
    if (openResult_ != SQLITE_OK) {
      return openResult_;
    }
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? rc : sqlite3_extended_errcode(db_);
  }

 private:
  sqlite3* db_ = nullptr;
  int openResult_ = SQLITE_OK;
};

constexpr const char* kSeed =
    "CREATE TABLE t(a, b); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
    "WHERE i < 500) INSERT INTO t SELECT i, randomblob(100) FROM c;";

class FaultInjectingVfsTest : public ::testing::Test {
 protected:
  std::filesystem::path File(const char* name) const { return drive_.Root() / name; }
  void Seed(const std::filesystem::path& file) { ASSERT_EQ(Db(file).Run(kSeed), SQLITE_OK); }

  TempDrive drive_;
};

TEST_F(FaultInjectingVfsTest, IsTheDefaultWhileItLivesAndGivesThePreviousOneBack) {
  sqlite3_vfs* before = sqlite3_vfs_find(nullptr);
  {
    FaultInjectingVfs vfs(FaultInjectingVfs::Under(drive_.Root()));
    EXPECT_STREQ(sqlite3_vfs_find(nullptr)->zName, FaultInjectingVfs::kName);
    Seed(File("a.db"));
    EXPECT_GT(vfs.Count(VfsOp::Write), 0u);
  }
  EXPECT_EQ(sqlite3_vfs_find(nullptr), before);
  EXPECT_EQ(sqlite3_vfs_find(FaultInjectingVfs::kName), nullptr);
  // The data written through the shim is on disk, readable by the default VFS.
  Db db(File("a.db"));
  EXPECT_EQ(db.Run("SELECT count(*) FROM t"), SQLITE_OK);
}

// Each kind of operation, failed the first time it happens during `action`, makes SQLite
// report exactly the result the shim was told to fail with.
TEST_F(FaultInjectingVfsTest, EachKindOfOperationFailsWithTheGivenResult) {
  struct Case {
    VfsOp op;
    const char* prepare;  // run before the fault is set
    const char* action;   // the statement that meets the fault
    int result;
  };
  const std::vector<Case> cases = {
      {VfsOp::Read, "", "SELECT sum(length(b)) FROM t", SQLITE_IOERR_READ},
      {VfsOp::Write, "", "UPDATE t SET b = randomblob(100)", SQLITE_FULL},
      {VfsOp::Sync, "", "UPDATE t SET b = randomblob(100)", SQLITE_IOERR_FSYNC},
      {VfsOp::Delete, "", "UPDATE t SET b = randomblob(100)", SQLITE_IOERR_DELETE},
      {VfsOp::Truncate, "PRAGMA journal_mode = TRUNCATE", "UPDATE t SET b = randomblob(100)",
       SQLITE_IOERR_TRUNCATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VfsOpName(c.op));
    const std::filesystem::path file = File("kinds.db");
    std::filesystem::remove(file);
    Seed(file);
    FaultInjectingVfs vfs(FaultInjectingVfs::Under(drive_.Root()));
    Db db(file);
    ASSERT_EQ(db.Run(c.prepare), SQLITE_OK);
    vfs.Fail(c.op, vfs.Count(c.op) + 1, c.result);
    EXPECT_EQ(db.Run(c.action), c.result);
    EXPECT_EQ(vfs.Failures(), 1u);
  }
}

TEST_F(FaultInjectingVfsTest, AFailedOpenIsACantOpen) {
  Seed(File("a.db"));
  FaultInjectingVfs vfs(FaultInjectingVfs::Under(drive_.Root()));
  vfs.Fail(VfsOp::Open, 1, SQLITE_CANTOPEN);
  EXPECT_EQ(Db(File("a.db")).OpenResult(), SQLITE_CANTOPEN);
  EXPECT_EQ(Db(File("a.db")).Run("SELECT count(*) FROM t"), SQLITE_OK);
  EXPECT_EQ(vfs.Count(VfsOp::Open), 2u);
}

// A fault covers `count` operations from the nth on, or every one from then on.
TEST_F(FaultInjectingVfsTest, FailsOnceForAStretchOrFromThenOn) {
  struct Case {
    const char* name;
    std::uint64_t count;
    std::vector<int> results;  // of four reading queries, one after the other
  };
  const std::vector<Case> cases = {
      {"once", 1, {SQLITE_IOERR, SQLITE_OK, SQLITE_OK, SQLITE_OK}},
      {"from then on",
       FaultInjectingVfs::kForever,
       {SQLITE_IOERR, SQLITE_IOERR, SQLITE_IOERR, SQLITE_IOERR}},
  };
  Seed(File("a.db"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultInjectingVfs vfs(FaultInjectingVfs::Under(drive_.Root()));
    vfs.Fail(VfsOp::Read, 1, SQLITE_IOERR_READ, c.count);
    std::vector<int> results;
    for (int i = 0; i < 4; ++i) {
      // A connection of its own each time, so that every query reads the file again.
      // SQLite gives the primary code for a failed first read of a connection.
      results.push_back(Db(File("a.db")).Run("SELECT sum(length(b)) FROM t") & 0xff);
    }
    EXPECT_EQ(results, c.results);
  }
}

TEST_F(FaultInjectingVfsTest, FilesOutsideTheFilterAreNeitherCountedNorFailed) {
  const std::filesystem::path control = File("Files.mdb");
  const std::filesystem::path data = File("data.mdb");
  Seed(control);
  Seed(data);
  FaultInjectingVfs vfs(FaultInjectingVfs::Both(FaultInjectingVfs::Under(drive_.Root()),
                                                FaultInjectingVfs::Except("Files.mdb")));
  vfs.Fail(VfsOp::Read, 1, SQLITE_IOERR_READ, FaultInjectingVfs::kForever);
  vfs.Fail(VfsOp::Write, 1, SQLITE_IOERR_WRITE, FaultInjectingVfs::kForever);
  EXPECT_EQ(Db(control).Run("INSERT INTO t VALUES (1, 2)"), SQLITE_OK);
  EXPECT_EQ(vfs.Count(VfsOp::Read) + vfs.Count(VfsOp::Write) + vfs.Count(VfsOp::Open), 0u);
  EXPECT_EQ(Db(data).Run("SELECT count(*) FROM t") & 0xff, SQLITE_IOERR);
  EXPECT_GT(vfs.Count(VfsOp::Read), 0u);
}

TEST_F(FaultInjectingVfsTest, TheObserverSeesEveryOperationInOrderBeforeItHappens) {
  Seed(File("a.db"));
  FaultInjectingVfs vfs(FaultInjectingVfs::Under(drive_.Root()));
  std::vector<std::uint64_t> writes;
  std::vector<std::string> paths;
  vfs.Observe([&](VfsOp op, std::string_view path, std::uint64_t ordinal) {
    if (op == VfsOp::Write) {
      writes.push_back(ordinal);
      paths.emplace_back(path);
    }
  });
  vfs.Fail(VfsOp::Write, 3, SQLITE_IOERR_WRITE);
  Db db(File("a.db"));
  EXPECT_EQ(db.Run("UPDATE t SET b = randomblob(100)"), SQLITE_IOERR_WRITE);
  // The failed third write was seen too, and nothing after it.
  EXPECT_EQ(writes, (std::vector<std::uint64_t>{1, 2, 3}));
  // The first writes go to the rollback journal.
  EXPECT_EQ(paths.front(), File("a.db").string() + "-journal");
}

// The use it is made for: a process killed at a chosen mutating operation leaves a file that
// SQLite rolls back to its last commit.
TEST_F(FaultInjectingVfsTest, AnObserverCanKillTheProcessAtTheNthMutatingOperation) {
  Seed(File("a.db"));
  for (const std::uint64_t killAt : {1u, 2u, 5u}) {
    SCOPED_TRACE(killAt);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      FaultInjectingVfs vfs(FaultInjectingVfs::Under(drive_.Root()));
      std::uint64_t mutating = 0;
      vfs.Observe([&](VfsOp op, std::string_view, std::uint64_t) {
        if (IsMutating(op) && ++mutating == killAt) {
          ::raise(SIGKILL);
        }
      });
      Db db(File("a.db"));
      db.Run("DELETE FROM t WHERE a > 100");
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File("a.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 500);
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
}

}  // namespace
}  // namespace quorrel::test
