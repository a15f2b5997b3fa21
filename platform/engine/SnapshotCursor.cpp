#include "platform/engine/SnapshotCursor.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/FieldConversion.h"
#include "platform/engine/SourceSchema.h"

namespace platform {
namespace {

bool InWalMode(const SqliteConnection& connection) {
  SqliteStatement mode(connection, "PRAGMA journal_mode");
  return mode.Step() && mode.ColumnText(0) == "wal";
}

// Whether the name the connection was opened with still names the file it has open.
bool StillNamesItsFile(const SqliteConnection& connection) {
  int moved = 1;
  return sqlite3_file_control(connection.Handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) ==
             SQLITE_OK &&
         moved == 0;
}

}  // namespace

SnapshotCursor::SnapshotCursor(std::shared_ptr<SqliteConnection> connection,
                               const SourceSchema& source, RecordsetType type)
    : Recordset::Impl(type, source.Fields()), connection_(std::move(connection)) {
  // The same column list from which the fields were read, so that columns and fields match.
  std::string sql = "SELECT * FROM " + source.QuotedName();
  if (!source.RowidName().empty())
    sql += " ORDER BY " + source.RowidName();
  if (!InWalMode(*connection_) || !OpenReader(sql))
    CopyRows(sql);
  AppendEntries(rowCount_);
  StandOnFirstRow();
}

SnapshotCursor::~SnapshotCursor() {
  if (!reader_)
    return;
  select_ = SqliteStatement();
  // Ends the read transaction; closing the connection would end it all the same.
  sqlite3_exec(reader_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

std::vector<Variant> SnapshotCursor::CurrentValues(const SqliteStatement& select) const {
  const std::vector<FieldInfo>& fields = Fields();
  std::vector<Variant> values;
  values.reserve(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f)
    values.push_back(ReadFieldValue(select, static_cast<int>(f), fields[f].kind));
  return values;
}

void SnapshotCursor::CopyRows(const std::string& sql) {
  SqliteStatement select(*connection_, sql);
  while (select.Step())
    rows_.push_back(CurrentValues(select));
  rowCount_ = rows_.size();
}

bool SnapshotCursor::OpenReader(const std::string& sql) {
  // The reader opens the file by name: it reads the cursor's file only if that name still
  // names the connection's file. Checked before (a removed file cannot be opened) and after
  // (the name may have changed hands meanwhile): when both connections' files are the file
  // the name names at the second check, they are one file. Otherwise the rows are copied
  // through the cursor's connection.
  if (!StillNamesItsFile(*connection_))
    return false;
  try {
    reader_ = SqliteConnection(connection_->File(), SqliteConnection::Mode::ReadWrite);
  } catch (const Error&) {
    return false;
  }
  if (!StillNamesItsFile(*connection_) || !StillNamesItsFile(reader_)) {
    reader_.Close();
    return false;
  }
  reader_.Execute("PRAGMA query_only=ON; BEGIN");
  // The first read starts the transaction: the count and every window read later see the
  // file as it is now.
  {
    SqliteStatement count(reader_, "SELECT count(*) FROM (" + sql + ")");
    count.Step();
    rowCount_ = static_cast<std::size_t>(count.ColumnInt64(0));
  }
  select_ = SqliteStatement(reader_, sql + " LIMIT -1 OFFSET ?1");
  return true;
}

SnapshotCursor::Window SnapshotCursor::LoadWindow(std::size_t first) const {
  if (!stepping_ || first < nextRow_ || first - nextRow_ > kStepAhead) {
    select_.Reset();
    select_.BindInt64(1, static_cast<std::int64_t>(first));
    nextRow_ = first;
    stepping_ = true;
  }
  Window window;
  window.first = first;
  const std::size_t last = std::min(first + kWindowRows, rowCount_);
  while (nextRow_ < last) {
    // The transaction holds the rows still: a missing row is a fault of the file.
    if (!select_.Step()) {
      stepping_ = false;
      throw Error(err::kRecordDeleted);
    }
    if (nextRow_ >= first)
      window.rows.push_back(CurrentValues(select_));
    ++nextRow_;
  }
  return window;
}

const std::vector<Variant>& SnapshotCursor::RowValues(std::size_t entry, Freshness) const {
  if (!reader_)
    return rows_[entry];
  const std::size_t first = entry - entry % kWindowRows;
  const auto found = std::find_if(windows_.begin(), windows_.end(),
                                  [first](const Window& window) { return window.first == first; });
  if (found == windows_.end()) {
    Window window = LoadWindow(first);
    if (windows_.size() >= kWindows)
      windows_.pop_back();
    windows_.insert(windows_.begin(), std::move(window));
  } else if (found != windows_.begin()) {
    std::rotate(windows_.begin(), found, found + 1);
  }
  return windows_.front().rows[entry - first];
}

std::optional<std::size_t> SnapshotCursor::EntryOf(Recordset::Bookmark bookmark) const {
  if (bookmark < 0 || static_cast<std::size_t>(bookmark) >= rowCount_)
    return std::nullopt;
  return static_cast<std::size_t>(bookmark);
}

// Never reached: the cursor is not updatable, and every change is refused before it gets
// here. Refused again all the same, should a caller ever slip past that check.
void SnapshotCursor::InsertRow(const std::vector<Variant>&, const std::vector<bool>&) {
  throw Error(err::kReadOnly);
}

void SnapshotCursor::UpdateRow(std::size_t, const std::vector<Variant>&, const std::vector<bool>&) {
  throw Error(err::kReadOnly);
}

void SnapshotCursor::DeleteRow(std::size_t) {
  throw Error(err::kReadOnly);
}

}  // namespace platform
