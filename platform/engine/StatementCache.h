#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace platform {

// Idle prepared statements of one connection, kept for the next use of the same SQL text, so
// that a statement run again and again (every log row runs the same few through the one kept
// connection) is parsed once. Holds at most kCapacity statements: when full, the one given
// back longest ago is finalized to make room. A statement is reset and its bindings cleared
// when it comes back, so an idle one holds no read transaction, no lock and no value. A kept
// statement is recompiled by SQLite when it is next stepped after a change of the schema
// (sqlite3_prepare_v2); until then its column names and count are those it was made with.
// Not thread-safe: used by whichever thread uses the connection at the time.
class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 16;

  StatementCache();
  // Finalizes every idle statement.
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // An idle statement prepared from exactly `sql`, which leaves the cache; null when none.
  sqlite3_stmt* Take(std::string_view sql) noexcept;
  // Keeps `stmt` for the next Take of its SQL text (sqlite3_sql).
  void Give(sqlite3_stmt* stmt) noexcept;

 private:
  std::vector<sqlite3_stmt*> idle_;  // the one given back longest ago first
};

}  // namespace platform
