#include "platform/engine/page/PageRecovery.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/SchemaObject.h"
#include "platform/engine/SqlIdentifier.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteError.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/engine/page/FoundRecord.h"
#include "platform/engine/page/LeafScanner.h"
#include "platform/engine/page/PageReader.h"
#include "platform/engine/page/RecordBinding.h"
#include "platform/engine/page/RecordPlacement.h"
#include "platform/engine/page/RecoveryDatabase.h"
#include "platform/engine/page/TableShape.h"

namespace platform {
namespace {

using page::FoundRecord;
using page::RecordValue;
using page::TableShape;

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// A row of the damaged file's schema table, found on a leaf page.
struct SchemaRecord {
  std::string type;
  std::string name;
  std::string table;
  std::uint32_t root = 0;
  std::string sql;
  // Found in the tree under page 1, where the schema table lives.
  bool underPageOne = false;
};

// The schema record `record` holds, if it has the shape of one: five columns, the first one
// of the four object types, names as text, a root page number or NULL, a statement or NULL.
std::optional<SchemaRecord> AsSchemaRecord(const FoundRecord& record, std::uint32_t encoding,
                                           std::uint32_t pageCount) {
  if (!record.table || record.values.size() != 5)
    return std::nullopt;
  const std::vector<RecordValue>& v = record.values;
  using K = RecordValue::Kind;
  if (v[0].kind != K::Text || v[1].kind != K::Text || v[2].kind != K::Text)
    return std::nullopt;
  if (v[3].kind != K::Integer && v[3].kind != K::Null)
    return std::nullopt;
  if (v[4].kind != K::Text && v[4].kind != K::Null)
    return std::nullopt;
  SchemaRecord schema;
  schema.type = page::TextAsUtf8(v[0].bytes, encoding);
  if (schema.type != "table" && schema.type != "index" && schema.type != "view" &&
      schema.type != "trigger")
    return std::nullopt;
  if (v[3].kind == K::Integer && (v[3].integer < 0 || v[3].integer > pageCount))
    return std::nullopt;
  schema.name = page::TextAsUtf8(v[1].bytes, encoding);
  schema.table = page::TextAsUtf8(v[2].bytes, encoding);
  schema.root = v[3].kind == K::Integer ? static_cast<std::uint32_t>(v[3].integer) : 0;
  if (v[4].kind == K::Text)
    schema.sql = page::TextAsUtf8(v[4].bytes, encoding);
  schema.underPageOne = record.top == 1;
  return schema;
}

bool DeclaresWithoutRowid(const std::string& sql) {
  const std::size_t close = sql.rfind(')');
  if (close == std::string::npos)
    return false;
  std::string rest;
  for (char c : sql.substr(close + 1)) {
    if (!std::isspace(static_cast<unsigned char>(c)))
      rest += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return rest.find("withoutrowid") != std::string::npos;
}

struct DestinationObject {
  std::string type;
  std::string name;
  std::string sql;
};

std::vector<DestinationObject> ObjectsOf(const SqliteConnection& destination) {
  std::vector<DestinationObject> objects;
  SqliteStatement statement(destination, "SELECT type, name, sql FROM sqlite_schema");
  while (statement.Step())
    objects.push_back({statement.ColumnText(0), statement.ColumnText(1), statement.ColumnText(2)});
  return objects;
}

// The shape of table `name` in `destination`; nullopt for a table whose rows cannot be put
// back (a virtual table, or no column).
std::optional<TableShape> ShapeOf(const SqliteConnection& destination, const std::string& name,
                                  const std::string& sql) {
  if (Lower(sql).rfind("create virtual", 0) == 0)
    return std::nullopt;
  TableShape shape;
  shape.name = name;
  shape.withoutRowid = DeclaresWithoutRowid(sql);
  struct Column {
    TableShape::Column column;
    std::int64_t pk;
    std::string type;
  };
  std::vector<Column> columns;
  SqliteStatement info(destination,
                       "SELECT name, type, pk, hidden FROM pragma_table_xinfo(?1) ORDER BY cid");
  info.BindText(1, name);
  while (info.Step()) {
    const std::int64_t hidden = info.ColumnInt64(3);
    if (hidden == 1 || hidden == 2)
      continue;  // a virtual table's hidden column, or a generated column not stored
    Column c;
    c.column.name = info.ColumnText(0);
    c.type = info.ColumnText(1);
    c.column.affinity = TableShape::AffinityOf(c.type);
    c.column.generated = hidden == 3;
    c.pk = info.ColumnInt64(2);
    columns.push_back(std::move(c));
  }
  if (columns.empty())
    return std::nullopt;
  if (shape.withoutRowid) {
    std::vector<const Column*> key;
    for (const Column& c : columns) {
      if (c.pk > 0)
        key.push_back(&c);
    }
    std::sort(key.begin(), key.end(),
              [](const Column* a, const Column* b) { return a->pk < b->pk; });
    for (const Column* c : key)
      shape.recordColumns.push_back(c->column);
    for (const Column& c : columns) {
      if (c.pk == 0)
        shape.recordColumns.push_back(c.column);
    }
    return shape;
  }
  int keyColumns = 0;
  int alias = -1;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    shape.recordColumns.push_back(columns[i].column);
    if (columns[i].pk > 0) {
      ++keyColumns;
      if (Lower(columns[i].type) == "integer")
        alias = static_cast<int>(i);
    }
  }
  if (keyColumns == 1 && alias >= 0) {
    // INTEGER PRIMARY KEY DESC is no alias; SQLite tells by whether the column is stored.
    SqliteStatement probe(destination, "SELECT 1 FROM pragma_index_list(?1) WHERE origin = 'pk'");
    probe.BindText(1, name);
    if (!probe.Step()) {
      shape.rowidAlias = alias;
      shape.rowidName = columns[static_cast<std::size_t>(alias)].column.name;
      return shape;
    }
  }
  for (const std::string_view candidate : {"rowid", "_rowid_", "oid"}) {
    const bool taken = std::any_of(columns.begin(), columns.end(), [&](const Column& c) {
      return Lower(c.column.name) == candidate;
    });
    if (!taken) {
      shape.rowidName = std::string(candidate);
      break;
    }
  }
  return shape;
}

// Entry widths of the indexes of `table` (not the primary key of a WITHOUT ROWID table,
// which is the table itself).
void AddIndexWidths(const SqliteConnection& destination, const TableShape& table,
                    std::set<std::size_t>& widths) {
  SqliteStatement list(destination, "SELECT name, origin FROM pragma_index_list(?1)");
  list.BindText(1, table.name);
  std::vector<std::string> names;
  while (list.Step()) {
    if (table.withoutRowid && list.ColumnText(1) == "pk")
      continue;
    names.push_back(list.ColumnText(0));
  }
  for (const std::string& index : names) {
    SqliteStatement count(destination, "SELECT count(*) FROM pragma_index_xinfo(?1)");
    count.BindText(1, index);
    if (count.Step())
      widths.insert(static_cast<std::size_t>(count.ColumnInt64(0)));
  }
}

// For its life, no trigger of the user's schema fires on `connection`: rows put back and rows
// moved aside are the file's own, and what a trigger would do to other tables is in them
// already (or was lost with them).
class TriggersOff {
 public:
  explicit TriggersOff(const SqliteConnection& connection) : db_(connection.Handle()) {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &previous_);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  }
  ~TriggersOff() { sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, previous_, nullptr); }
  TriggersOff(const TriggersOff&) = delete;
  TriggersOff& operator=(const TriggersOff&) = delete;

 private:
  sqlite3* db_;
  int previous_ = 1;
};

// Writes found rows into their tables, one statement per table and record width.
class RowWriter {
 public:
  RowWriter(const SqliteConnection& destination, std::uint32_t encoding)
      : destination_(destination), encoding_(encoding) {}

  enum class Result { Added, Present, Refused };

  Result Write(const TableShape& table, std::size_t tableIndex, const FoundRecord& record) {
    if (!table.withoutRowid && table.rowidName.empty())
      return Result::Refused;  // no name to write the rowid by: it could not be kept
    const std::size_t width = record.values.size();
    std::unique_ptr<SqliteStatement>& statement = statements_[{tableIndex, width}];
    if (!statement)
      statement = Prepare(table, width);
    sqlite3_stmt* raw = statement->Handle();
    statement->Reset();
    sqlite3_clear_bindings(raw);
    int parameter = 0;
    if (!table.withoutRowid)
      sqlite3_bind_int64(raw, ++parameter, record.rowid);
    for (std::size_t i = 0; i < width; ++i) {
      if (static_cast<int>(i) == table.rowidAlias || table.recordColumns[i].generated)
        continue;
      page::BindRecordValue(raw, ++parameter, record.values[i], encoding_);
    }
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE)
      return sqlite3_changes(destination_.Handle()) > 0 ? Result::Added : Result::Present;
    switch (rc & 0xff) {
      case SQLITE_CONSTRAINT:
      case SQLITE_MISMATCH:
      case SQLITE_TOOBIG:
      case SQLITE_RANGE:
        return Result::Refused;
      default:
        ThrowSqliteError(sqlite3_extended_errcode(destination_.Handle()),
                         destination_.LastMessage());
    }
  }

 private:
  std::unique_ptr<SqliteStatement> Prepare(const TableShape& table, std::size_t width) {
    std::string columns;
    std::string values;
    int parameters = 0;
    auto add = [&](const std::string& column) {
      if (parameters > 0) {
        columns += ", ";
        values += ", ";
      }
      columns += column;
      values += "?" + std::to_string(++parameters);
    };
    if (!table.withoutRowid)
      add(table.rowidAlias >= 0 ? QuoteIdentifier(table.rowidName) : table.rowidName);
    for (std::size_t i = 0; i < width; ++i) {
      if (static_cast<int>(i) == table.rowidAlias || table.recordColumns[i].generated)
        continue;
      add(QuoteIdentifier(table.recordColumns[i].name));
    }
    return std::make_unique<SqliteStatement>(
        destination_, "INSERT OR IGNORE INTO " + QuoteIdentifier(table.name) + " (" + columns +
                          ") VALUES (" + values + ")");
  }

  const SqliteConnection& destination_;
  std::uint32_t encoding_;
  std::map<std::pair<std::size_t, std::size_t>, std::unique_ptr<SqliteStatement>> statements_;
};

// The text encoding of the damaged file: its header's, else the one in which the type of a
// schema record found anywhere is written ("table" in UTF-8, UTF-16le or UTF-16be), else
// UTF-8. Costs one more pass over the leaves when the header is gone.
std::uint32_t EncodingOf(const page::PageReader& pages, page::LeafScanner& scanner) {
  if (pages.Encoding() != 0)
    return pages.Encoding();
  std::uint32_t found = 0;
  scanner.ScanLeaves([&](const FoundRecord& record) {
    if (found != 0 || !record.table || record.values.size() != 5 ||
        record.values[0].kind != RecordValue::Kind::Text)
      return;
    const std::string& type = record.values[0].bytes;
    for (const std::string_view name : {"table", "index", "view", "trigger"}) {
      std::string little;
      std::string big;
      for (const char c : name) {
        little += {c, '\0'};
        big += {'\0', c};
      }
      if (type == name)
        found = 1;
      else if (type == little)
        found = 2;
      else if (type == big)
        found = 3;
      if (found != 0)
        return;
    }
  });
  return found != 0 ? found : 1;
}

}  // namespace

PageRecovery::Outcome PageRecovery::Run(const RawFileReader& file, SqliteConnection& destination,
                                        const std::filesystem::path& recoveryPath) {
  Outcome outcome;
  const page::PageReader pages(file);
  outcome.pageSize = pages.PageSize();
  if (pages.PageSize() == 0)
    return outcome;
  page::LeafScanner scanner(pages, pages.Encoding());
  scanner.MapStructure();
  const std::uint32_t encoding = EncodingOf(pages, scanner);
  scanner.SetEncoding(encoding);

  // First pass: the schema records the pages still hold.
  std::vector<SchemaRecord> schema;
  std::set<std::uint32_t> schemaPages;
  scanner.ScanLeaves([&](const FoundRecord& record) {
    if (std::optional<SchemaRecord> entry = AsSchemaRecord(record, encoding, pages.PageCount())) {
      schema.push_back(std::move(*entry));
      schemaPages.insert(record.page);
    }
  });
  // Records of the schema's own tree come first: where a name appears twice, theirs wins.
  std::stable_sort(schema.begin(), schema.end(), [](const SchemaRecord& a, const SchemaRecord& b) {
    return a.underPageOne && !b.underPageOne;
  });

  destination.Execute("BEGIN");
  try {
    std::set<std::string> present;
    for (const DestinationObject& object : ObjectsOf(destination))
      present.insert(Lower(object.name));
    for (const SchemaRecord& entry : schema) {
      if (entry.type != "table" || entry.sql.empty() || IsInternalName(entry.name) ||
          present.count(Lower(entry.name)) != 0)
        continue;
      if (Lower(entry.sql).rfind("create virtual", 0) == 0)
        continue;
      if (CreateSchemaObject(destination, entry.sql, VirtualTables::kRefuse)) {
        present.insert(Lower(entry.name));
        ++outcome.objectsRestored;
      }
    }

    std::map<std::string, std::uint32_t> roots;
    std::set<std::uint32_t> indexRoots;
    for (const SchemaRecord& entry : schema) {
      if (entry.root < 2)
        continue;
      // Trees whose records are no user's rows: indexes, and SQLite's own tables (counters,
      // statistics), which the salvage and SQLite rebuild themselves.
      if (entry.type == "index" || (entry.type == "table" && IsInternalName(entry.name)))
        indexRoots.insert(entry.root);
      if (entry.type == "table")
        roots.emplace(Lower(entry.name), entry.root);
    }
    std::vector<TableShape> tables;
    std::set<std::size_t> indexWidths;
    for (const DestinationObject& object : ObjectsOf(destination)) {
      if (object.type != "table" || IsInternalName(object.name))
        continue;
      std::optional<TableShape> shape = ShapeOf(destination, object.name, object.sql);
      if (!shape)
        continue;
      const auto root = roots.find(Lower(object.name));
      shape->root = root == roots.end() ? 0 : root->second;
      AddIndexWidths(destination, *shape, indexWidths);
      tables.push_back(std::move(*shape));
    }
    const page::RecordPlacement placement(std::move(tables), std::move(indexRoots),
                                          std::move(indexWidths));

    // Second pass: every record to its table, or to the recovery database.
    std::optional<TriggersOff> triggersOff(std::in_place, destination);
    RowWriter writer(destination, encoding);
    page::RecoveryDatabase lost(recoveryPath, encoding);
    const std::vector<TableShape>& shapes = placement.Tables();
    // Per rowid table: the rowids whose records read soundly from the pages.
    // (A sorted vector each: 8 bytes a row, where a tree set would take several times that.)
    std::vector<std::vector<std::int64_t>> seen(shapes.size());
    std::vector<std::unique_ptr<SqliteStatement>> holds(shapes.size());
    auto alreadyHeld = [&](std::size_t t, std::int64_t rowid) {
      if (!holds[t]) {
        holds[t] = std::make_unique<SqliteStatement>(
            destination, "SELECT 1 FROM " + QuoteIdentifier(shapes[t].name) + " WHERE " +
                             QuoteIdentifier(shapes[t].rowidName) + " = ?1");
      }
      holds[t]->Reset();
      holds[t]->BindInt64(1, rowid);
      return holds[t]->Step();
    };
    scanner.ScanLeaves([&](const FoundRecord& record) {
      // The schema's own records, also where the tree above them is lost.
      if (schemaPages.count(record.page) != 0 &&
          AsSchemaRecord(record, encoding, pages.PageCount()))
        return;
      const page::RecordPlacement::Decision decision = placement.Place(record);
      using Kind = page::RecordPlacement::Decision::Kind;
      if (decision.kind == Kind::Schema || decision.kind == Kind::IndexEntry)
        return;
      if (decision.kind == Kind::Table) {
        if (record.table)
          seen[decision.table].push_back(record.rowid);
        switch (writer.Write(shapes[decision.table], decision.table, record)) {
          case RowWriter::Result::Added:
            ++outcome.rowsPlaced;
            return;
          case RowWriter::Result::Present:
            ++outcome.rowsAlreadyPresent;
            return;
          case RowWriter::Result::Refused:
            break;
        }
      } else if (record.table) {
        // Fits more than one table: it is no loss when one of them holds its rowid already.
        bool held = false;
        for (std::size_t t = 0; t < shapes.size(); ++t) {
          if (shapes[t].rowidName.empty() || !page::RecordPlacement::Fits(record, shapes[t]))
            continue;
          if (alreadyHeld(t, record.rowid)) {
            seen[t].push_back(record.rowid);
            held = true;
          }
        }
        if (held) {
          ++outcome.rowsAlreadyPresent;
          return;
        }
      }
      if (lost.Add(record))
        ++outcome.rowsToRecoveryDb;
    });
    holds.clear();

    // Rows the walk read from pages that do not read soundly. SQLite takes the payload of an
    // overflow page as it finds it, so a row whose overflow page was overwritten comes out of
    // the walk with random bytes in it. Such rows are taken out of their table and kept in
    // the recovery database. Only tables whose tree the scan found are checked, and none of
    // which most rows are unseen: then the scan, not the rows, is what went wrong.
    for (std::vector<std::int64_t>& rowids : seen)
      std::sort(rowids.begin(), rowids.end());
    for (std::size_t t = 0; t < shapes.size(); ++t) {
      const TableShape& table = shapes[t];
      if (table.withoutRowid || table.rowidName.empty() || table.root == 0 ||
          !scanner.IsTreePage(table.root))
        continue;
      const std::string name = QuoteIdentifier(table.name);
      const std::string rowid =
          table.rowidAlias >= 0 ? QuoteIdentifier(table.rowidName) : table.rowidName;
      std::vector<std::int64_t> unseen;
      std::int64_t rows = 0;
      {
        SqliteStatement all(destination, "SELECT " + rowid + " FROM " + name);
        while (all.Step()) {
          ++rows;
          if (!std::binary_search(seen[t].begin(), seen[t].end(), all.ColumnInt64(0)))
            unseen.push_back(all.ColumnInt64(0));
        }
      }
      if (unseen.empty() || 2 * static_cast<std::int64_t>(unseen.size()) > rows)
        continue;
      SqliteStatement read(destination,
                           "SELECT " + rowid + ", * FROM " + name + " WHERE " + rowid + " = ?1");
      SqliteStatement remove(destination, "DELETE FROM " + name + " WHERE " + rowid + " = ?1");
      for (const std::int64_t id : unseen) {
        read.Reset();
        read.BindInt64(1, id);
        if (!read.Step() || !lost.AddUnverified(table.name, read.Handle()))
          continue;
        remove.Reset();
        remove.BindInt64(1, id);
        remove.Step();
        ++outcome.rowsUnverified;
      }
    }
    lost.Finish();
    triggersOff.reset();
    outcome.recoveryDbPath = lost.Path();
    outcome.pagesUnreadable = scanner.PagesUnreadable();

    // The rest of a schema that had to be restored, now that the rows are in: indexes are
    // built from them, and no trigger fired while they went in.
    for (const std::string_view type : {"index", "view", "trigger"}) {
      for (const SchemaRecord& entry : schema) {
        if (entry.type != type || entry.sql.empty() || IsInternalName(entry.name) ||
            present.count(Lower(entry.name)) != 0)
          continue;
        if (CreateSchemaObject(destination, entry.sql, VirtualTables::kRefuse)) {
          present.insert(Lower(entry.name));
          ++outcome.objectsRestored;
        }
      }
    }
    destination.Execute("COMMIT");
  } catch (...) {
    sqlite3_exec(destination.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }

  SqliteStatement check(destination, "PRAGMA quick_check");
  if (!check.Step() || check.ColumnText(0) != "ok")
    throw Error(err::kEngineFailure, "The recovered copy of the database failed its check.");
  return outcome;
}

}  // namespace platform
