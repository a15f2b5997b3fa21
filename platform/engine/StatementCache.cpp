/*
 * Keeps idle statements in the order they came back and owns them until Take hands one out. The
 * same SQL text may be present more than once, when several statements of it were in use together.
 */
#include "platform/engine/StatementCache.h"

#include <sqlite3.h>

namespace platform {

StatementCache::StatementCache() {
  // Give() never allocates: a cache that is full makes room before it keeps another.
  idle_.reserve(kCapacity);
}

StatementCache::~StatementCache() {
  for (sqlite3_stmt* stmt : idle_)
    sqlite3_finalize(stmt);
}

sqlite3_stmt* StatementCache::Take(std::string_view sql) noexcept {
  // Searches from the newest, so of several equal texts the one given back last is reused.
  for (auto it = idle_.end(); it != idle_.begin();) {
    --it;
    const char* text = sqlite3_sql(*it);
    if (text != nullptr && std::string_view(text) == sql) {
      sqlite3_stmt* stmt = *it;
      idle_.erase(it);
      return stmt;
    }
  }
  return nullptr;
}

void StatementCache::Give(sqlite3_stmt* stmt) noexcept {
  if (stmt == nullptr)
    return;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (idle_.size() == kCapacity) {
    sqlite3_finalize(idle_.front());
    idle_.erase(idle_.begin());
  }
  idle_.push_back(stmt);
}

}  // namespace platform
