/*
 * Screens the file by type and size before SQLite opens it, and turns a thrown Error or bad_alloc
 * into false.
 */
#include "platform/engine/SoundDatabaseCheck.h"

#include <sys/stat.h>

#include <string_view>

#include "platform/core/Error.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"

namespace platform {

bool SoundDatabaseCheck::Passes(const std::filesystem::path& file) noexcept {
  struct stat status {};
  // lstat does not follow a symbolic link, so a link is refused; SQLite would take an empty file
  // for a valid empty database.
  if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0)
    return false;
  try {
    SqliteConnection connection(file, SqliteConnection::Mode::ReadOnly);
    SqliteStatement check(connection, "PRAGMA quick_check");
    return check.Step() && check.ColumnText(0) == "ok" && !check.Step();
  } catch (const Error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace platform
