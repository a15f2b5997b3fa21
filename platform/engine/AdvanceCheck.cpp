#include "platform/engine/AdvanceCheck.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/engine/RawFileReader.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/files/UniqueFd.h"

namespace platform {
namespace {

constexpr std::size_t kHeaderBytes = 28;

bool Exists(const std::filesystem::path& file) {
  struct stat status {};
  return ::lstat(file.c_str(), &status) == 0 || errno != ENOENT;
}

bool HasJournal(const std::filesystem::path& file) {
  for (const char* suffix : {"-journal", "-wal"}) {
    std::filesystem::path sibling = file;
    sibling += suffix;
    if (Exists(sibling))
      return true;
  }
  return false;
}

// integrity_check's single "ok", read without a lock. Anything else, an error included, is no
// verdict: the repair then judges the file under its lock.
bool Passes(const std::filesystem::path& file) {
  const SqliteConnection connection(file, SqliteConnection::Mode::ReadOnlyUnlocked);
  int rc = SQLITE_OK;
  SqliteStatement check = SqliteStatement::TryPrepare(connection, "PRAGMA integrity_check", rc);
  if (rc != SQLITE_OK || check.TryStep() != SQLITE_ROW || check.ColumnText(0) != "ok")
    return false;
  return check.TryStep() == SQLITE_DONE;
}

}  // namespace

std::optional<AdvanceCheck::State> AdvanceCheck::StateOf(
    const std::filesystem::path& file) noexcept {
  // O_NONBLOCK: a name that has become a named pipe opens at once, and fstat refuses it.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat status {};
  if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  unsigned char header[kHeaderBytes] = {};
  if (::pread(fd.Get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
    return std::nullopt;
  return StateOf(status, header);
}

AdvanceCheck::State AdvanceCheck::StateOf(const struct stat& status,
                                          const unsigned char* header) noexcept {
  State state;
  state.file = FileStamp::Of(status);
  state.header = {header[18], header[19], header[24], header[25], header[26], header[27]};
  return state;
}

AdvanceCheck AdvanceCheck::Run(const std::filesystem::path& file) noexcept {
  try {
    AdvanceCheck ahead;
    if (HasJournal(file))
      return {};
    ahead.watch_ = FileWatch::Start(file);
    if (!ahead.watch_.Valid())
      return {};
    // The watch is set before the first state is taken, so that whatever writes after the
    // state is seen.
    const std::optional<State> before = StateOf(file);
    if (!before || before->header[0] != 1 || before->header[1] != 1)
      return {};
    if (!Passes(file))
      return {};
    // A journal that appeared meanwhile belongs to a writer whose changes may not all be in
    // the file yet; the watch has seen the writes that are.
    if (HasJournal(file) || StateOf(file) != before || ahead.watch_.ChangeSeen())
      return {};
    ahead.checked_ = *before;
    ahead.passed_ = true;
    return ahead;
  } catch (...) {
    return {};
  }
}

bool AdvanceCheck::StillPasses(const std::filesystem::path& file,
                               const SqliteConnection& locked) const noexcept {
  try {
    if (!passed_ || watch_.ChangeSeen() || HasJournal(file))
      return false;
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
      return false;
    unsigned char header[kHeaderBytes] = {};
    RawFileReader(locked).Read(header, sizeof header, 0);
    return StateOf(status, header) == checked_;
  } catch (...) {
    return false;
  }
}

}  // namespace platform
