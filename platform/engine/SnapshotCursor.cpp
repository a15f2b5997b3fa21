#include "platform/engine/SnapshotCursor.h"

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/FieldConversion.h"
#include "platform/engine/SourceSchema.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"

namespace platform {

SnapshotCursor::SnapshotCursor(std::shared_ptr<SqliteConnection> connection,
                               const SourceSchema& source, RecordsetType type)
    : Recordset::Impl(type, source.Fields()), connection_(std::move(connection)) {
  const std::vector<FieldInfo>& fields = Fields();
  // The same column list from which the fields were read, so that columns and fields match.
  std::string sql = "SELECT * FROM " + source.QuotedName();
  if (!source.RowidName().empty())
    sql += " ORDER BY " + source.RowidName();
  SqliteStatement select(*connection_, sql);
  while (select.Step()) {
    std::vector<Variant> values;
    values.reserve(fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
      values.push_back(ReadFieldValue(select, static_cast<int>(f), fields[f].kind));
    }
    rows_.push_back(std::move(values));
    AppendEntry();
  }
  StandOnFirstRow();
}

SnapshotCursor::~SnapshotCursor() = default;

std::optional<std::size_t> SnapshotCursor::EntryOf(Recordset::Bookmark bookmark) const {
  if (bookmark < 0 || static_cast<std::size_t>(bookmark) >= rows_.size())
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
