#include "tests/platform/engine/maintenance/HostileFileCheck.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/RepairReport.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

// A raw connection: the checks read the files without the engine's code.
class Connection {
 public:
  // `tolerant`: a damaged schema is read as far as it goes (writable_schema).
  explicit Connection(const std::string& uri, bool tolerant = false) {
    if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
      return;
    }
    if (tolerant)
      sqlite3_exec(db_, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
  }
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  explicit operator bool() const { return db_ != nullptr; }

  // Every row of `sql`, its columns joined by "|"; false when the query fails anywhere.
  bool Rows(const std::string& sql, std::vector<std::string>& rows) const {
    if (!db_)
      return false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement);
      return false;
    }
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0)
          row += "|";
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        row += text ? text : "NULL";
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string Uri(const fs::path& file, bool immutable) {
  return "file:" + file.string() + (immutable ? "?immutable=1" : "");
}

std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) {
    quoted += c;
    if (c == '"')
      quoted += '"';
  }
  return quoted + "\"";
}

std::string Literal(const std::string& text) {
  std::string literal = "'";
  for (const char c : text) {
    literal += c;
    if (c == '\'')
      literal += '\'';
  }
  return literal + "'";
}

// How the rows of one table are read, by key and in all.
struct TableQuery {
  std::string name;
  std::string key;     // an SQL expression list: rowid, or the key's columns
  std::string values;  // quote() of every column, joined with ','
};

std::vector<TableQuery> TablesOf(const Connection& connection) {
  std::vector<std::string> names;
  connection.Rows(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
      "ESCAPE '\\' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name",
      names);
  std::vector<TableQuery> tables;
  for (const std::string& name : names) {
    std::vector<std::string> columns;
    connection.Rows("SELECT name, pk FROM pragma_table_info(" + Literal(name) + ") ORDER BY cid",
                    columns);
    std::vector<std::string> without;
    const bool withoutRowid =
        connection.Rows("SELECT 1 FROM sqlite_schema WHERE name = " + Literal(name) +
                            " AND sql LIKE '%WITHOUT%ROWID%'",
                        without) &&
        !without.empty();
    TableQuery table{name, withoutRowid ? "" : "rowid", ""};
    std::vector<std::pair<int, std::string>> key;
    for (const std::string& column : columns) {
      const std::size_t bar = column.rfind('|');
      const std::string columnName = column.substr(0, bar);
      const int pk = std::stoi(column.substr(bar + 1));
      if (!table.values.empty())
        table.values += " || ',' || ";
      // As text: a salvaged value goes through its column's affinity again, which may turn
      // what a damaged page held (a number in a text column) into its text.
      table.values += "quote(CAST(" + Quoted(columnName) + " AS TEXT))";
      if (pk > 0)
        key.emplace_back(pk, Quoted(columnName));
    }
    if (withoutRowid) {
      std::sort(key.begin(), key.end());
      for (const auto& [order, column] : key)
        table.key += (table.key.empty() ? "" : ", ") + column;
    }
    if (table.values.empty() || table.key.empty())
      continue;
    tables.push_back(std::move(table));
  }
  return tables;
}

// The query of `table`'s rows as ReadableRows lists them.
std::string RowQuery(const TableQuery& table) {
  std::string keyText;
  std::size_t start = 0;
  for (std::size_t comma = 0; comma != std::string::npos; start = comma + 2) {
    comma = table.key.find(", ", start);
    const std::string part = table.key.substr(start, comma - start);
    keyText += (keyText.empty() ? "quote(" : " || ',' || quote(") + part + ")";
  }
  return "SELECT " + Literal(table.name) + ", " + keyText + ", " + table.values + " FROM " +
         Quoted(table.name);
}

std::string Bytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string FirstRow(const fs::path& file, const std::string& sql) {
  Connection connection(Uri(file, false));
  std::vector<std::string> rows;
  if (!connection.Rows(sql, rows))
    return "<failed>";
  return rows.empty() ? "<no row>" : rows.front();
}

// Whether the file `a` is `b` but for what SQLite itself rewrites in the header when the
// repair takes its lock or leaves WAL mode: the journal mode (bytes 18 and 19), the change
// counter and the page count (24 to 31), and the version they are valid for (92 to 99); and
// zeros after the end of `b`, where SQLite wrote out the whole of a page that `b` ends in.
bool SameButHeaderBookkeeping(std::string a, std::string b) {
  if (a.size() < b.size() || a.find_first_not_of('\0', b.size()) != std::string::npos)
    return false;
  a.resize(b.size());
  for (const auto& [from, to] :
       {std::pair<std::size_t, std::size_t>{18, 20}, {24, 32}, {92, 100}}) {
    for (std::size_t i = from; i < to && i < a.size(); ++i)
      a[i] = b[i] = 0;
  }
  return a == b;
}

}  // namespace

bool IsHostileFileError(int number) {
  return number == platform::err::kUnrecognizedFormat || number == platform::err::kEngineFailure ||
         number == platform::err::kReadOnly;
}

std::string RepairAndCompact(platform::DatabaseEngine& engine, std::string_view listed,
                             std::string_view compacted) {
  const platform::RepairReport report = engine.RepairDatabase(listed);
  engine.CompactDatabase(listed, compacted);
  engine.ReleaseMaintenanceLock();
  return std::string("ok ") + (report.rebuilt ? "rebuilt" : "sound") + " " +
         (report.Complete() ? "complete" : report.Shortfall());
}

std::set<std::string> ReadableRows(const fs::path& file) {
  std::set<std::string> all;
  Connection connection(Uri(file, true));
  for (const TableQuery& table : TablesOf(connection)) {
    std::vector<std::string> rows;
    connection.Rows(RowQuery(table), rows);
    all.insert(rows.begin(), rows.end());
  }
  return all;
}

HostileVerdict Judge(const std::string& answer, const fs::path& listed, const fs::path& compacted,
                     const fs::path& sourceCopy, const std::set<std::string>& knownRows,
                     const std::string& header) {
  HostileVerdict verdict;
  if (answer.rfind("error ", 0) == 0) {
    verdict.errorNumber = std::stoi(answer.substr(6));
    if (!IsHostileFileError(verdict.errorNumber)) {
      verdict.text = "ended with " + answer;
      return verdict;
    }
    if (!SameButHeaderBookkeeping(Bytes(listed), Bytes(sourceCopy))) {
      verdict.text = "ended with " + answer + " and a changed file";
      return verdict;
    }
    verdict.acceptable = true;
    return verdict;
  }
  if (answer.rfind("ok", 0) != 0) {
    verdict.text = "answered \"" + answer + "\"";
    return verdict;
  }
  for (const fs::path& file : {listed, compacted}) {
    const std::string check = FirstRow(file, "PRAGMA integrity_check");
    if (check != "ok") {
      verdict.text = file.filename().string() + " fails its check: " + check;
      return verdict;
    }
  }
  // The source as it was, and with the given header over its first bytes.
  std::vector<std::unique_ptr<Connection>> sources;
  sources.push_back(std::make_unique<Connection>(Uri(sourceCopy, true), true));
  fs::path withHeader = sourceCopy;
  withHeader += ".header";
  if (!header.empty()) {
    std::string bytes = Bytes(sourceCopy);
    std::copy_n(header.begin(), std::min(header.size(), bytes.size()), bytes.begin());
    std::ofstream(withHeader, std::ios::binary | std::ios::trunc) << bytes;
    sources.push_back(std::make_unique<Connection>(Uri(withHeader, true), true));
  }
  Connection result(Uri(listed, false));
  for (const TableQuery& table : TablesOf(result)) {
    std::vector<std::string> rows;
    result.Rows(RowQuery(table), rows);
    // What a plain scan of the source gives, forwards and backwards as far as each goes: a
    // damaged page can hold rows a scan reaches and a lookup by key does not.
    std::set<std::string> scanned;
    bool scannedYet = false;
    for (const std::string& row : rows) {
      if (knownRows.count(row) > 0)
        continue;
      // The key's literals as quote() wrote them, then the values.
      const std::size_t afterTable = table.name.size() + 1;
      const std::size_t keyEnd = row.find('|', afterTable);
      const std::string key = row.substr(afterTable, keyEnd - afterTable);
      bool found = false;
      for (const auto& source : sources) {
        std::vector<std::string> match;
        source->Rows(RowQuery(table) + " WHERE (" + table.key + ") = (" + key + ")", match);
        found = found || std::find(match.begin(), match.end(), row) != match.end();
      }
      if (found)
        continue;
      if (!scannedYet) {
        std::string forward;
        std::string backward;
        std::size_t start = 0;
        for (std::size_t comma = 0; comma != std::string::npos; start = comma + 2) {
          comma = table.key.find(", ", start);
          const std::string column = table.key.substr(start, comma - start);
          forward += (forward.empty() ? "" : ", ") + column;
          backward += (backward.empty() ? "" : ", ") + column + " DESC";
        }
        for (const auto& source : sources) {
          for (const std::string& order : {forward, backward}) {
            std::vector<std::string> all;
            source->Rows(RowQuery(table) + " ORDER BY " + order, all);
            scanned.insert(all.begin(), all.end());
          }
        }
        scannedYet = true;
      }
      if (scanned.count(row) == 0) {
        verdict.text = "holds a row the source did not have: " + row.substr(0, 200);
        return verdict;
      }
    }
  }
  verdict.acceptable = true;
  verdict.sound = true;
  return verdict;
}

}  // namespace quorrel::test
