#include "platform/engine/DatabaseInspection.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/Compaction.h"
#include "platform/engine/FileIdentity.h"
#include "platform/engine/InspectionCopy.h"
#include "platform/engine/OpenFileHolders.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/files/ErrorFromErrno.h"

namespace platform {
namespace {

// quick_check's own limit on how much it reports is far more than a report line can carry.
constexpr int kVerdictLines = 5;

std::int64_t SizeOrZero(const std::filesystem::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? status.st_size : 0;
}

// The database file and its journals, as SQLite names them.
std::int64_t SizeWithJournals(const std::filesystem::path& file) {
  return SizeOrZero(file) + SizeOrZero(file.string() + "-wal") +
         SizeOrZero(file.string() + "-journal");
}

std::int64_t PragmaNumber(const SqliteConnection& db, const char* pragma) {
  SqliteStatement statement(db, std::string("PRAGMA ") + pragma);
  return statement.Step() ? statement.ColumnInt64(0) : 0;
}

// quick_check's rows: "ok" alone for a sound file, else what it found, the first few lines.
std::vector<std::string> QuickCheck(const SqliteConnection& db) {
  SqliteStatement check(db, "PRAGMA quick_check");
  std::vector<std::string> lines;
  while (check.Step()) {
    if (static_cast<int>(lines.size()) < kVerdictLines)
      lines.push_back(check.ColumnText(0));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += (text.empty() ? "" : "; ") + line;
  return text;
}

}  // namespace

DatabaseInspection::Report DatabaseInspection::Inspect(const std::filesystem::path& file,
                                                       const std::filesystem::path& temporaryRoot) {
  Report report;
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return report;
    throw ErrorFromErrno(errno, file.string());
  }
  report.exists = true;
  if (!S_ISREG(status.st_mode)) {
    throw Error(err::kPathFileAccess,
                "Path/File access error: " + file.string() + " is not a regular file");
  }
  report.sizeWithJournals = SizeWithJournals(file);
  if (const auto identity = FileIdentity::Of(file))
    report.inUse = OpenFileHolders::OtherProcessHasOpen(*identity);

  const InspectionCopy copy(file, temporaryRoot);
  report.changedWhileRead = !copy.Steady();
  const std::int64_t copiedSize = SizeWithJournals(copy.Database());
  if (SizeOrZero(copy.Database()) == 0) {
    // SQLite would take an empty file for a new database; a repair refuses it.
    report.verdict = "empty file: not a database";
    return report;
  }

  {
    // The copy is the inspection's own, so SQLite may roll back a hot journal or replay a
    // WAL in it: the figures are those of the database as a repair would first find it.
    SqliteConnection db(copy.Database(), SqliteConnection::Mode::ReadWrite);
    try {
      const std::vector<std::string> lines = QuickCheck(db);
      report.sound = lines.size() == 1 && lines.front() == "ok";
      report.verdict = lines.empty() ? "quick_check gave no answer" : Joined(lines);
    } catch (const Error& error) {
      report.verdict = error.Description();
    }
    // The page figures of a damaged file may be unreadable; each is taken on its own.
    try {
      report.pageSize = PragmaNumber(db, "page_size");
      report.pageCount = PragmaNumber(db, "page_count");
      report.freePages = PragmaNumber(db, "freelist_count");
    } catch (const Error&) {
    }
    try {
      SqliteStatement unused(db, "SELECT coalesce(sum(unused), 0) FROM dbstat");
      if (unused.Step())
        report.unusedBytes = unused.ColumnInt64(0);
    } catch (const Error&) {
      // No dbstat in this library, or it could not walk the file.
    }
  }

  if (report.sound) {
    const std::filesystem::path compacted = copy.Scratch("compacted");
    try {
      Compaction::FromFile(copy.Database(), file.string(), compacted, file.string());
      report.reclaimableBytes = std::max<std::int64_t>(0, copiedSize - SizeWithJournals(compacted));
    } catch (const Error& error) {
      // The verdict stands; only the figure is missing.
      report.compactionProblem = error.Description();
    }
  }
  return report;
}

}  // namespace platform
