#include "platform/engine/SourceSchema.h"

#include <sqlite3.h>
#include <strings.h>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/SqlIdentifier.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"

namespace platform {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether `sql` prepares; used to ask the schema a question whose answer is "no" as a
// failure to prepare.
bool CanPrepare(const SqliteConnection& connection, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(connection.Handle(), sql.c_str(), -1, &statement, nullptr);
  sqlite3_finalize(statement);
  return rc == SQLITE_OK;
}

}  // namespace

SourceSchema SourceSchema::Find(const SqliteConnection& connection, std::string_view name) {
  SqliteStatement lookup = SqliteStatement::Reusable(
      connection,
      "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') "
      "AND name = ?1 COLLATE NOCASE AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  lookup.BindText(1, name);
  if (!lookup.Step()) {
    throw Error(err::kNoSuchTable, "The database engine can't find the input table or query '" +
                                       std::string(name) + "'.");
  }
  SourceSchema schema;
  schema.name_ = lookup.ColumnText(0);
  schema.kind_ = lookup.ColumnText(1) == "view" ? Kind::View : Kind::Table;
  lookup.Reset();
  schema.ReadFields(connection);
  if (schema.kind_ == Kind::Table)
    schema.ReadTableDetails(connection);
  return schema;
}

std::string SourceSchema::QuotedName() const {
  return QuoteIdentifier(name_);
}

// The fields as a query over the source shows them: names and declared types of the
// result columns. A view's column that comes straight from a table column carries that
// column's declared type, so a view shows Yes/No and date fields as such.
void SourceSchema::ReadFields(const SqliteConnection& connection) {
  SqliteStatement select(connection, "SELECT * FROM " + QuotedName());
  const int count = select.ColumnCount();
  fields_.reserve(static_cast<std::size_t>(count));
  for (int column = 0; column < count; ++column) {
    FieldInfo field;
    field.name = select.ColumnName(column);
    field.kind = KindFromDeclaredType(select.ColumnDeclaredType(column));
    field.writable = kind_ == Kind::Table;
    fields_.push_back(std::move(field));
  }
}

// The key and the columns the database sets itself. The table's name reaches the pragma as
// a bound argument.
void SourceSchema::ReadTableDetails(const SqliteConnection& connection) {
  SqliteStatement info = SqliteStatement::Reusable(
      connection,
      "SELECT name, type, pk, hidden FROM pragma_table_xinfo(?1) WHERE hidden IN (0, 2, 3)");
  info.BindText(1, name_);
  int keyColumns = 0;
  std::string keyName;
  std::string keyType;
  std::vector<std::string> columnNames;
  while (info.Step()) {
    const std::string columnName = info.ColumnText(0);
    columnNames.push_back(columnName);
    if (info.ColumnInt64(2) > 0) {
      ++keyColumns;
      keyName = columnName;
      keyType = info.ColumnText(1);
    }
    if (info.ColumnInt64(3) != 0) {
      for (FieldInfo& field : fields_) {
        if (SameName(field.name, columnName))
          field.writable = false;
      }
    }
  }
  info.Reset();

  for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
    bool shadowed = false;
    for (const std::string& column : columnNames)
      shadowed = shadowed || SameName(column, candidate);
    if (!shadowed) {
      rowidName_ = candidate;
      break;
    }
  }
  if (rowidName_.empty())
    return;
  if (!CanPrepare(connection, "SELECT " + rowidName_ + " FROM " + QuotedName() + " LIMIT 0")) {
    rowidName_.clear();  // WITHOUT ROWID: no statement can name a rowid
    return;
  }
  // A single INTEGER PRIMARY KEY column is the rowid itself: the database assigns it.
  if (keyColumns == 1 && SameName(keyType, "INTEGER")) {
    for (FieldInfo& field : fields_) {
      if (SameName(field.name, keyName)) {
        field.kind = FieldKind::Counter;
        field.writable = false;
      }
    }
  }
}

}  // namespace platform
