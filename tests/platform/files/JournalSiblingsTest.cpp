// A database's journals travel with it: copy, rename and delete of NAME carry NAME-wal and
// NAME-journal along, never copy NAME-shm, and never pair a journal with another database.
// Real WAL databases are made with SQLite itself.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "platform/files/FileServices.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using quorrel::test::RaisedBy;
using quorrel::test::Snapshot;
using quorrel::test::TempDrive;

// Checks copy, rename, delete and length queries by looking at what they leave on disk. Some tests
// build real SQLite databases and count rows, which proves that a journal still works with its
// file; the others use small plain files and check only names and contents. The services are
// called with Q: names, often in another letter case than on disk, while the checks use host
// paths. Each helper closes its connection before it returns, so no test holds a database open
// during a file operation.
struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// The open result is not returned: SQLite usually hands back a handle even on failure, and that
// handle must be closed too. A non-null Connection therefore does not prove that the file opened;
// a failure shows at the first statement.
Connection Open(const fs::path& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  return Connection(db);
}

// A failed ASSERT leaves only this function, so the caller carries on with its next statement.
void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
}

// A database in WAL mode whose `rows` rows are all still in its WAL: the connection closes
// without a checkpoint, so the main file alone holds no table at all.
void MakeWalDatabase(const fs::path& path, int rows) {
  fs::create_directories(path.parent_path());
  Connection db = Open(path);
  ASSERT_TRUE(db);
  // By default the last connection to close checkpoints the WAL into the main file and deletes it.
  // This switch belongs to this connection alone.
  ASSERT_EQ(sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
  // Zero turns off the automatic checkpoint on commit, which could otherwise move pages into the
  // main file before the close.
  Exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
  Exec(db.get(), "CREATE TABLE t(x); BEGIN;");
  for (int i = 0; i < rows; ++i) {
    Exec(db.get(), "INSERT INTO t VALUES(" + std::to_string(i) + ")");
  }
  Exec(db.get(), "COMMIT;");
}

// Uses SQLite's default rollback journal, which is gone after each commit, so only the main file
// remains.
void MakePlainDatabase(const fs::path& path, int rows) {
  fs::create_directories(path.parent_path());
  Connection db = Open(path);
  ASSERT_TRUE(db);
  Exec(db.get(), "CREATE TABLE t(x)");
  for (int i = 0; i < rows; ++i) {
    Exec(db.get(), "INSERT INTO t VALUES(" + std::to_string(i) + ")");
  }
}

// The rows of t, or -1 when the database has no such table or cannot be read.
int CountRows(const fs::path& path) {
  // Without the create flag a missing file gives -1 instead of a new empty database. Closing this
  // connection can checkpoint a WAL and delete it, so tests must check for sibling files before
  // they count rows.
  Connection db = Open(path, SQLITE_OPEN_READWRITE);
  sqlite3_stmt* statement = nullptr;
  if (!db || sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM t", -1, &statement, nullptr) !=
                 SQLITE_OK) {
    return -1;
  }
  const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
  // The statement must be finalized before the connection closes: sqlite3_close refuses while one
  // is outstanding and leaves the handle open.
  sqlite3_finalize(statement);
  return count;
}

std::string QuickCheck(const fs::path& path) {
  Connection db = Open(path, SQLITE_OPEN_READWRITE);
  sqlite3_stmt* statement = nullptr;
  if (!db ||
      sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK) {
    return "cannot open";
  }
  // A sound database yields the single row "ok"; otherwise the first row describes a problem. The
  // text is copied into the string here because finalizing the statement frees it.
  std::string result = sqlite3_step(statement) == SQLITE_ROW
                           ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                           : sqlite3_errmsg(db.get());
  sqlite3_finalize(statement);
  return result;
}

TEST(WalDatabase, ACopyHoldsEveryRowOfTheWal) {
  TempDrive drive;
  MakeWalDatabase(drive.HostPath("Data/sales.mdb"), 100);
  ASSERT_TRUE(fs::exists(drive.HostPath("Data/sales.mdb-wal")));
  // The fault this guards against: the main file alone lacks what the WAL holds.
  fs::copy_file(drive.HostPath("Data/sales.mdb"), drive.HostPath("bare.mdb"));
  // The bare copy has no table t, so its count is -1. This shows that the 100 rows below can only
  // have come through the WAL.
  ASSERT_NE(CountRows(drive.HostPath("bare.mdb")), 100);

  Files().FileCopy("Q:\\data\\SALES.MDB", "Q:\\Data\\sales.RVB");
  // Looked at before CountRows, whose closing connection would fold the WAL into the main file and
  // remove it.
  EXPECT_TRUE(fs::exists(drive.HostPath("Data/sales.RVB-wal")));
  EXPECT_FALSE(fs::exists(drive.HostPath("Data/sales.RVB-shm")));
  EXPECT_EQ(CountRows(drive.HostPath("Data/sales.RVB")), 100);
  EXPECT_EQ(QuickCheck(drive.HostPath("Data/sales.RVB")), "ok");
  EXPECT_EQ(CountRows(drive.HostPath("Data/sales.mdb")), 100);
}

TEST(WalDatabase, ARenamedDatabaseKeepsItsRowsAndLeavesNothingUnderTheOldName) {
  TempDrive drive;
  MakeWalDatabase(drive.HostPath("sales.mdb"), 100);
  Files().Rename("Q:\\sales.mdb", "Q:\\sales.CRB");
  EXPECT_FALSE(fs::exists(drive.HostPath("sales.mdb")));
  EXPECT_FALSE(fs::exists(drive.HostPath("sales.mdb-wal")));
  EXPECT_EQ(CountRows(drive.HostPath("sales.CRB")), 100);

  // A new database under the old name starts clean, with no WAL replayed into it.
  MakePlainDatabase(drive.HostPath("sales.mdb"), 3);
  EXPECT_EQ(CountRows(drive.HostPath("sales.mdb")), 3);
  EXPECT_EQ(QuickCheck(drive.HostPath("sales.mdb")), "ok");
}

TEST(WalDatabase, ACopyOverADatabaseDropsTheJournalsOfTheFileItReplaces) {
  TempDrive drive;
  MakeWalDatabase(drive.HostPath("target.mdb"), 50);
  drive.WriteFile("target.mdb-journal", "a stale journal of the old target");
  MakePlainDatabase(drive.HostPath("source.mdb"), 7);
  Files().FileCopy("Q:\\source.mdb", "Q:\\target.mdb");
  // These three checks come before the database is opened, since SQLite could itself clear away or
  // recreate such files.
  EXPECT_FALSE(fs::exists(drive.HostPath("target.mdb-wal")));
  EXPECT_FALSE(fs::exists(drive.HostPath("target.mdb-journal")));
  EXPECT_FALSE(fs::exists(drive.HostPath("target.mdb-shm")));
  // Seven rows are the source's; the target's old WAL held 50, and replaying it would change the
  // count or damage the file.
  EXPECT_EQ(CountRows(drive.HostPath("target.mdb")), 7);
  EXPECT_EQ(QuickCheck(drive.HostPath("target.mdb")), "ok");
}

TEST(WalDatabase, KillRemovesTheDatabaseWithItsWalAndIndex) {
  TempDrive drive;
  MakeWalDatabase(drive.HostPath("sales.mdb"), 10);
  // Puts a known index file in place, so the check below does not depend on what SQLite left
  // behind.
  drive.WriteFile("sales.mdb-shm", "index");
  Files().Kill("Q:\\SALES.mdb");
  for (const char* name : {"sales.mdb", "sales.mdb-wal", "sales.mdb-shm"}) {
    EXPECT_FALSE(fs::exists(drive.HostPath(name))) << name;
  }
}

// Plain files named like a database's parts: which parts each operation leaves where.
class JournalSibling : public ::testing::TestWithParam<const char*> {
 protected:
  std::string Suffix() const { return GetParam(); }
  // Each test gets a new fixture object, and so an empty drive.
  TempDrive drive_;
};

TEST_P(JournalSibling, TravelsWithACopy) {
  drive_.WriteFile("Db.mdb", "main");
  drive_.WriteFile("Db.mdb" + Suffix(), "journal");
  drive_.WriteFile("Db.mdb-shm", "index");
  // The source is named in another letter case than on disk, so its journal has to be found from
  // the real name, Db.mdb.
  Files().FileCopy("Q:\\db.MDB", "Q:\\Copy.mdb");
  EXPECT_EQ(drive_.ReadFile("Copy.mdb"), "main");
  EXPECT_EQ(drive_.ReadFile("Copy.mdb" + Suffix()), "journal");
  EXPECT_FALSE(fs::exists(drive_.HostPath("Copy.mdb-shm")));
  EXPECT_EQ(drive_.ReadFile("Db.mdb" + Suffix()), "journal");
}

TEST_P(JournalSibling, TravelsWithARename) {
  drive_.WriteFile("Db.mdb", "main");
  drive_.WriteFile("Db.mdb" + Suffix(), "journal");
  drive_.MakeDirectory("Elsewhere");
  // The folder typed as elsewhere resolves to the existing Elsewhere, and the journal must follow
  // into it under the new file name.
  Files().Rename("Q:\\DB.mdb", "Q:\\elsewhere\\Moved.mdb");
  EXPECT_EQ(drive_.ReadFile("Elsewhere/Moved.mdb"), "main");
  EXPECT_EQ(drive_.ReadFile("Elsewhere/Moved.mdb" + Suffix()), "journal");
  EXPECT_FALSE(fs::exists(drive_.HostPath("Db.mdb")));
  EXPECT_FALSE(fs::exists(drive_.HostPath("Db.mdb" + Suffix())));
}

TEST_P(JournalSibling, GoesWithAKill) {
  drive_.WriteFile("Db.mdb", "main");
  drive_.WriteFile("Db.mdb" + Suffix(), "journal");
  // A journal with no main file of its own, to show that only siblings of the named file are
  // deleted.
  drive_.WriteFile("Other.mdb" + Suffix(), "another database's");
  Files().Kill("Q:\\db.mdb");
  EXPECT_FALSE(fs::exists(drive_.HostPath("Db.mdb")));
  EXPECT_FALSE(fs::exists(drive_.HostPath("Db.mdb" + Suffix())));
  EXPECT_TRUE(fs::exists(drive_.HostPath("Other.mdb" + Suffix())));
}

TEST_P(JournalSibling, UnderTheNewNameStopsARenameBeforeAnythingMoves) {
  drive_.WriteFile("Db.mdb", "main");
  drive_.WriteFile("Db.mdb" + Suffix(), "journal");
  drive_.WriteFile("Plain.mdb", "no journal");
  drive_.WriteFile("New.mdb" + Suffix(), "an orphan journal");
  const auto before = Snapshot(drive_.Root());
  // Db.mdb would collide with the orphan through its own journal, while Plain.mdb would silently
  // adopt it. Both are refused although New.mdb itself does not exist, and the error names the
  // journal in the way.
  for (const char* source : {"Q:\\Db.mdb", "Q:\\Plain.mdb"}) {
    const auto error = RaisedBy([&] { Files().Rename(source, "Q:\\New.mdb"); });
    ASSERT_TRUE(error.has_value()) << source;
    EXPECT_EQ(error->Number(), err::kFileAlreadyExists);
    EXPECT_NE(error->Description().find("New.mdb" + Suffix()), std::string::npos)
        << error->Description();
  }
  // One comparison covers both attempts, because neither may change a name, a mode or a byte.
  EXPECT_EQ(Snapshot(drive_.Root()), before);
}

TEST_P(JournalSibling, OfTheDestinationIsDroppedByACopyOfAFileWithout) {
  drive_.WriteFile("Plain.mdb", "no journal");
  drive_.WriteFile("Target.mdb", "old");
  drive_.WriteFile("Target.mdb" + Suffix(), "old journal");
  Files().FileCopy("Q:\\Plain.mdb", "Q:\\Target.mdb");
  EXPECT_EQ(drive_.ReadFile("Target.mdb"), "no journal");
  // The source has no journal to write over the old one, so the copy must remove it, or "no
  // journal" would lie beside "old journal".
  EXPECT_FALSE(fs::exists(drive_.HostPath("Target.mdb" + Suffix())));
}

// Test names may not contain a dash, so the first character is skipped: "-wal" becomes "wal".
INSTANTIATE_TEST_SUITE_P(Suffixes, JournalSibling, ::testing::Values("-wal", "-journal"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST(IndexSibling, StaysWithTheOldNameOnARename) {
  // The WAL index belongs to the connections of the file where it lies; the engine rebuilds
  // it, so a rename neither moves nor deletes it.
  TempDrive drive;
  drive.WriteFile("Db.mdb", "main");
  drive.WriteFile("Db.mdb-shm", "index");
  Files().Rename("Q:\\Db.mdb", "Q:\\New.mdb");
  EXPECT_FALSE(fs::exists(drive.HostPath("New.mdb-shm")));
  EXPECT_TRUE(fs::exists(drive.HostPath("Db.mdb-shm")));
}

// The bytes a copy moves: the file and the journals it carries along, never the WAL index.
struct LengthCase {
  const char* name;
  std::vector<std::pair<const char*, std::int64_t>> files;  // sparse files of these lengths
  std::int64_t expected;                                    // the length, or minus the error number
};

class FileLenWithJournals : public ::testing::TestWithParam<LengthCase> {};

TEST_P(FileLenWithJournals, CountsWhatTheCopyCarries) {
  TempDrive drive;
  for (const auto& [name, length] : GetParam().files) {
    drive.WriteFile(name, "");
    // Growing an empty file leaves a hole instead of written data, so a case of 2147483000 bytes
    // needs hardly any disk space.
    fs::resize_file(drive.HostPath(name), static_cast<std::uintmax_t>(length));
  }
  std::int64_t answer = 0;
  // On an error the assignment to answer never happens, and the negated number takes its place.
  // Lengths are never negative, so one expected value can stand for either outcome.
  if (const auto error = RaisedBy([&] { answer = Files().FileLenWithJournals("Q:\\A.MDB"); })) {
    answer = -error->Number();
  }
  EXPECT_EQ(answer, GetParam().expected);
}

// The largest sum allowed is 2147483647: 2147483000 + 647 reaches it and is answered, while 648
// makes one more and overflows. Two parts of 1500000000 each fit alone but total 3000000000, so
// the limit applies to the sum. A WAL without its main file is an error, not a length of 99.
INSTANTIATE_TEST_SUITE_P(
    Siblings, FileLenWithJournals,
    ::testing::Values(
        LengthCase{"Alone", {{"a.mdb", 4096}}, 4096},
        LengthCase{"WithItsWal", {{"a.mdb", 4096}, {"a.mdb-wal", 1 << 20}}, 4096 + (1 << 20)},
        LengthCase{"WithItsJournal", {{"a.mdb", 4096}, {"a.mdb-journal", 512}}, 4608},
        LengthCase{"WithBoth", {{"a.mdb", 10}, {"a.mdb-journal", 20}, {"a.mdb-wal", 30}}, 60},
        LengthCase{"TheIndexIsNotCopied", {{"a.mdb", 10}, {"a.mdb-shm", 32768}}, 10},
        LengthCase{"AnotherFilesJournalIsNotCounted", {{"a.mdb", 10}, {"b.mdb-wal", 99}}, 10},
        LengthCase{"JournalsAlone", {{"a.mdb-wal", 99}}, -err::kFileNotFound},
        LengthCase{"AtTheLargestSum", {{"a.mdb", 2147483000}, {"a.mdb-wal", 647}}, 2147483647},
        LengthCase{
            "OverTheLargestSum", {{"a.mdb", 2147483000}, {"a.mdb-wal", 648}}, -err::kOverflow},
        LengthCase{"OverWithEachPartBelow",
                   {{"a.mdb", 1500000000}, {"a.mdb-journal", 1500000000}},
                   -err::kOverflow}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
