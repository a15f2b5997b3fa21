/*
 * Builds SQLite files in three on-disk states and reads them back to tell whether their contents
 * survived. The makers share one table layout and fill routine, and the two states that need an
 * unfinished shutdown are produced in a forked child, so that no connection close tidies them up.
 * The readers open a file, run SQLite's own check first and query table t only if that check
 * answers "ok".
 */
#include "tests/run/DatabaseKinds.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quorrel::test {
namespace {

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  // The message belongs to SQLite, so it is copied into a string before it is freed and the
  // exception is thrown.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : "?";
    sqlite3_free(message);
    throw std::runtime_error("SQL failed: " + sql + ": " + text);
  }
}

sqlite3* Open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, so it is closed here too; closing
    // null does nothing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file.native());
  }
  return db;
}

// `rows` rows of 300 bytes each, a third deleted again so that a compaction has pages to
// drop; ids 1..rows*3/2 less every third.
void Fill(sqlite3* db, int rows) {
  Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); BEGIN;");
  // For 50 rows, 75 are inserted and the 25 with ids divisible by 3 are deleted, which leaves 50.
  // Odd numbers work too: 5 gives 7 inserted, 2 deleted.
  const int made = rows + rows / 2;
  for (int i = 0; i < made; ++i)
    Exec(db, "INSERT INTO t(v) VALUES (printf('%0300d', " + std::to_string(i) + "))");
  Exec(db, "COMMIT; DELETE FROM t WHERE id % 3 = 0;");
}

// Runs `body` in a child process that then ends at once, its connections open: what it has
// left on disk stays as a crash would leave it.
template <typename Body>
void InChildThatCrashes(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      body();
    } catch (...) {
      // An exception must not leave this block, or the child would go on running the parent's test
      // code. _exit also skips exit handlers and static destructors.
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the child that makes the database failed");
}

}  // namespace

void MakeRollbackDatabase(const std::filesystem::path& file, int rows) {
  sqlite3* db = Open(file);
  Fill(db, rows);
  sqlite3_close(db);
}

void MakeWalDatabase(const std::filesystem::path& file, int rows) {
  InChildThatCrashes([&] {
    sqlite3* db = Open(file);
    // Without automatic checkpoints the committed frames stay in the log, and the child's end
    // spares them the checkpoint that closing the last connection would run.
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    Fill(db, rows);
  });
}

void MakeHotJournalDatabase(const std::filesystem::path& file, int rows) {
  // The committed rows are written and their connection closed before the fork, as an SQLite
  // connection must not be carried into a child.
  MakeRollbackDatabase(file, rows);
  InChildThatCrashes([&] {
    sqlite3* db = Open(file);
    // A cache of a few pages makes the change spill into the file before the commit, so the
    // journal is needed to undo it.
    Exec(db,
         "PRAGMA cache_size=2; BEGIN; UPDATE t SET v = printf('%0400d', id); "
         "INSERT INTO t(v) SELECT v FROM t;");
  });
}

std::int64_t SoundRows(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  // Without the create flag a missing file is an error and gives -1, instead of becoming a new
  // empty database.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  std::int64_t rows = -1;
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW &&
      std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok") {
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
      rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
  }
  // Statements are finalized before the close, which would otherwise fail as busy; finalizing null
  // is harmless.
  sqlite3_finalize(check);
  sqlite3_close(db);
  return rows;
}

}  // namespace quorrel::test

namespace quorrel::test {

std::string SoundContent(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {};
  }
  std::string content;
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW &&
      std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok") {
    sqlite3_stmt* digest = nullptr;
    // total() yields 0.0 for an empty table where sum() would yield NULL and turn the whole text
    // into NULL. Two rows from Fill give "2/3.0/600.0/97.0": ids 1 and 2, 300 characters each,
    // last characters '0' (48) and '1' (49).
    if (sqlite3_prepare_v2(db,
                           "SELECT count(*) || '/' || total(id) || '/' || total(length(v)) || '/' "
                           "|| total(unicode(substr(v, -1))) FROM t",
                           -1, &digest, nullptr) == SQLITE_OK &&
        sqlite3_step(digest) == SQLITE_ROW)
      content = reinterpret_cast<const char*>(sqlite3_column_text(digest, 0));
    sqlite3_finalize(digest);
  }
  sqlite3_finalize(check);
  sqlite3_close(db);
  return content;
}

}  // namespace quorrel::test
