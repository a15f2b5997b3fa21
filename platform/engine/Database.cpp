#include "platform/engine/Database.h"

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/DynasetCursor.h"
#include "platform/engine/SnapshotCursor.h"
#include "platform/engine/SourceSchema.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"

namespace platform {

Database::Database(std::shared_ptr<SqliteConnection> connection, std::string path)
    : connection_(std::move(connection)), path_(std::move(path)) {}

Recordset Database::OpenRecordset(std::string_view name, std::optional<RecordsetType> type) const {
  if (!connection_)
    throw Error(err::kObjectNotSet);
  const SourceSchema source = SourceSchema::Find(*connection_, name);
  const bool isView = source.GetKind() == SourceSchema::Kind::View;
  const RecordsetType chosen =
      type.value_or(isView ? RecordsetType::Dynaset : RecordsetType::Table);
  if (chosen == RecordsetType::Table && isView) {
    throw Error(err::kInvalidOperation,
                "Invalid operation: the query '" + source.Name() + "' can't be opened as a table.");
  }
  if (chosen == RecordsetType::Snapshot || source.RowidName().empty()) {
    return Recordset(std::make_unique<SnapshotCursor>(connection_, source, chosen));
  }
  return Recordset(std::make_unique<DynasetCursor>(connection_, source, chosen));
}

bool Database::UseWriteAheadLog() const {
  if (!connection_)
    throw Error(err::kObjectNotSet);
  const auto mode = [this](const char* sql) {
    SqliteStatement pragma = SqliteStatement::Reusable(*connection_, sql);
    return pragma.Step() ? pragma.ColumnText(0) : std::string();
  };
  bool wal = mode("PRAGMA journal_mode") == "wal";
  if (!wal) {
    try {
      wal = mode("PRAGMA journal_mode=WAL") == "wal";
    } catch (const Error&) {
      return false;  // busy: another connection is reading; the next open tries again
    }
  }
  // Every commit synced, whatever SQLite's build chose as the default for WAL mode; a log
  // that grew while a reader held it back is cut down when it starts over.
  if (wal)
    connection_->Execute("PRAGMA synchronous=FULL; PRAGMA journal_size_limit=4194304");
  return wal;
}

}  // namespace platform
