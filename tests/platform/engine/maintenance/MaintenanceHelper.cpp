// The "other program" of the maintenance tests: a separate process that uses a database file
// the way another program would.
//
//   maintenance_helper hold-fd FILE        a plain descriptor on FILE
//   maintenance_helper hold-idle FILE      a SQLite connection that has read FILE, then idles
//   maintenance_helper hold-reader FILE    a SQLite connection inside a read transaction
//   maintenance_helper writer FILE         commits "INSERT INTO log(n) VALUES(k)" for k = 1, 2,
//                                          ... on a fresh connection each time, printing
//                                          "ack k" for each commit SQLite confirmed and
//                                          "fail k" for each it refused
//   maintenance_helper write-once FILE     one such commit of k = 0: prints "ack 0" or "fail 0"
//   maintenance_helper crash FILE          changes every row of table items in a transaction that
//                                          spills to FILE, then exits without committing,
//                                          leaving a hot journal
//
// The hold modes print "ready" once in place and stay until their standard input closes; the
// writer prints "ready" after its first acknowledged commit and stops when its standard input
// closes.
#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void WaitForEndOfInput() {
  char buffer[64];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
}

bool InputClosed() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, 0) <= 0)
    return false;
  char buffer[64];
  return ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

sqlite3* Open(const char* file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    Say(std::string("open failed: ") + sqlite3_errmsg(db));
    std::_Exit(2);
  }
  return db;
}

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One commit of `k` on a connection of its own; true when SQLite confirmed it.
bool CommitOne(const char* file, long k) {
  sqlite3* db = Open(file);
  sqlite3_busy_timeout(db, 5);
  const std::string insert = "INSERT INTO log(n) VALUES(" + std::to_string(k) + ")";
  const bool committed =
      Exec(db, "BEGIN IMMEDIATE") && Exec(db, insert.c_str()) && Exec(db, "COMMIT");
  if (!committed)
    Exec(db, "ROLLBACK");
  sqlite3_close(db);
  return committed;
}

int Writer(const char* file) {
  bool ready = false;
  for (long k = 1; !InputClosed(); ++k) {
    const bool committed = CommitOne(file, k);
    Say((committed ? "ack " : "fail ") + std::to_string(k));
    if (committed && !ready) {
      Say("ready");
      ready = true;
    }
    ::usleep(500);
  }
  return 0;
}

int Crash(const char* file) {
  sqlite3* db = Open(file);
  // A cache of a few pages makes SQLite write changed pages into the file before the commit,
  // after saving their old contents in the journal.
  if (!Exec(db, "PRAGMA cache_size=2") || !Exec(db, "BEGIN") ||
      !Exec(db, "UPDATE items SET name = 'changed ' || name")) {
    Say(std::string("crash setup failed: ") + sqlite3_errmsg(db));
    return 2;
  }
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MODE FILE\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const char* file = argv[2];
  if (mode == "hold-fd") {
    const int fd = ::open(file, O_RDONLY);
    if (fd < 0)
      return 2;
    Say("ready");
    WaitForEndOfInput();
    ::close(fd);
    return 0;
  }
  if (mode == "hold-idle" || mode == "hold-reader") {
    sqlite3* db = Open(file);
    const bool inTransaction = mode == "hold-reader";
    if ((inTransaction && !Exec(db, "BEGIN")) || !Exec(db, "SELECT count(*) FROM sqlite_schema")) {
      Say(std::string("read failed: ") + sqlite3_errmsg(db));
      return 2;
    }
    Say("ready");
    WaitForEndOfInput();
    if (inTransaction)
      Exec(db, "COMMIT");
    sqlite3_close(db);
    return 0;
  }
  if (mode == "writer")
    return Writer(file);
  if (mode == "write-once") {
    Say(CommitOne(file, 0) ? "ack 0" : "fail 0");
    return 0;
  }
  if (mode == "crash")
    return Crash(file);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
