#include "platform/engine/Database.h"

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/DynasetCursor.h"
#include "platform/engine/SnapshotCursor.h"
#include "platform/engine/SourceSchema.h"
#include "platform/engine/SqliteConnection.h"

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

}  // namespace platform
