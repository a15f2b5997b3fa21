#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/FieldInfo.h"

namespace platform {

class SqliteConnection;

// A table or view of a database as a cursor needs it: the name as stored, its fields in
// column order, and how its rows are keyed.
class SourceSchema {
 public:
  enum class Kind { Table, View };

  // Finds the table or view named `name`, matched without regard to case; the name itself
  // reaches SQL only as a bound parameter. SQLite's own tables are not found. 3078 when
  // there is no such table or view.
  static SourceSchema Find(const SqliteConnection& connection, std::string_view name);

  const std::string& Name() const { return name_; }
  // The stored name as a quoted SQL identifier.
  std::string QuotedName() const;
  Kind GetKind() const { return kind_; }
  const std::vector<FieldInfo>& Fields() const { return fields_; }
  // A name under which the rows' rowid can be selected ("rowid", "_rowid_" or "oid", the
  // first that no column shadows), or empty when the rows have no stable key: a view, a
  // WITHOUT ROWID table, or a table whose columns shadow all three names.
  const std::string& RowidName() const { return rowidName_; }

 private:
  SourceSchema() = default;
  void ReadFields(const SqliteConnection& connection);
  void ReadTableDetails(const SqliteConnection& connection);

  std::string name_;
  Kind kind_ = Kind::Table;
  std::vector<FieldInfo> fields_;
  std::string rowidName_;
};

}  // namespace platform
