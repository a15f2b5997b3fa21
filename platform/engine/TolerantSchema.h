#pragma once

namespace platform {

class SqliteConnection;

// For the life of this object a connection reads a damaged database as far as it goes.
// writable_schema makes SQLite skip a schema entry it cannot use (a root page past the end of
// a truncated file) instead of refusing the whole schema, and read a file shorter than its
// header says; defensive mode would ignore it, so that is off meanwhile. Only statements of
// this engine's own run on the connection in that time, never SQL taken from the file. The
// connection's settings are put back by the destructor, which also drops the schema read in
// that time: the next statement reads it again without tolerance.
class TolerantSchema {
 public:
  enum class Writes { Allowed, Refused };

  // `writes`: Refused adds query_only, so that no statement at all can change the file (for
  // reading a damaged file out); Allowed lets the engine's own maintenance statements (a
  // checkpoint, a journal-mode change, taking the lock) run. Throws platform::Error when the
  // connection refuses the settings, leaving it as it was.
  TolerantSchema(SqliteConnection& connection, Writes writes);
  ~TolerantSchema();
  TolerantSchema(const TolerantSchema&) = delete;
  TolerantSchema& operator=(const TolerantSchema&) = delete;

 private:
  void Restore() noexcept;

  SqliteConnection& connection_;
  bool queryOnly_;
  int defensive_ = 1;
};

}  // namespace platform
