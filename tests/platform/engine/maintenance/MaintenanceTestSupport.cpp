/*
 * Builds sample SQLite databases, damages them at chosen pages or bytes, and reads them back as
 * text that tests can compare. The query helpers open a connection of their own for the length of
 * one call, so a result shows what the file holds rather than what an earlier connection
 * remembered. Sample rows are computed from their id alone, which lets a test work out what a
 * surviving row must contain without keeping a copy. The rest runs work in a forked child under a
 * time limit, lowers the file size limit, and drives a helper process through its standard input
 * and output.
 */
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStringList>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "platform/core/Error.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"

namespace quorrel::test {
namespace {

using platform::SqliteConnection;
using platform::SqliteStatement;

// Joins the columns of a row with "|" and writes NULL for a null, so a text value that is itself
// NULL or holds a "|" cannot be told apart in the result.
std::vector<std::string> RowsOf(const SqliteConnection& connection, const std::string& sql) {
  std::vector<std::string> rows;
  SqliteStatement statement(connection, sql);
  while (statement.Step()) {
    std::string row;
    for (int i = 0; i < statement.ColumnCount(); ++i) {
      if (i > 0)
        row += "|";
      row += statement.ColumnIsNull(i) ? "NULL" : statement.ColumnText(i);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Row i of items, as SQLite itself prints it.
constexpr const char* kItemRowSql =
    "SELECT ?1, 'item ' || ?1, ?1 % 97, ?1 * 0.25, hex(zeroblob(?1 % 64))";

// AUTOINCREMENT makes SQLite create sqlite_sequence, which Contents reads. The schema also holds
// an index, a table without rowids, a view and a trigger, so a rebuild has to bring back each of
// these kinds.
constexpr const char* kSchema = R"sql(
  CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, qty INTEGER,
                      price REAL, data BLOB);
  CREATE INDEX items_name ON items (name);
  CREATE TABLE tags (item INTEGER, tag TEXT, PRIMARY KEY (item, tag)) WITHOUT ROWID;
  CREATE VIEW cheap AS SELECT name FROM items WHERE price < 10;
  CREATE TRIGGER items_audit AFTER DELETE ON items BEGIN
    INSERT INTO tags VALUES (old.id, 'deleted');
  END;
)sql";

// The values must stay in step with kItemRowSql, or ItemRow no longer predicts them. The first
// SELECT yields its row before `last` is looked at, so InsertItems(1, 0) still inserts row 1.
std::string InsertItems(int first, int last) {
  return "WITH RECURSIVE c(i) AS (SELECT " + std::to_string(first) +
         " UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(last) +
         ") INSERT INTO items (id, name, qty, price, data) "
         "SELECT i, 'item ' || i, i % 97, i * 0.25, zeroblob(i % 64) FROM c;";
}

}  // namespace

void Sql(const std::filesystem::path& file, const std::string& sql) {
  SqliteConnection connection(file, SqliteConnection::Mode::Create);
  connection.Execute(sql);
}

std::vector<std::string> Rows(const std::filesystem::path& file, const std::string& sql) {
  SqliteConnection connection(file, SqliteConnection::Mode::ReadWrite);
  return RowsOf(connection, sql);
}

// Gives the first column of the first row, cut at the first "|". Number relies on that text being
// numeric: std::stoll throws on "<no row>" and on "NULL".
std::string Value(const std::filesystem::path& file, const std::string& sql) {
  const std::vector<std::string> rows = Rows(file, sql);
  if (rows.empty())
    return "<no row>";
  return rows.front().substr(0, rows.front().find('|'));
}

std::int64_t Number(const std::filesystem::path& file, const std::string& sql) {
  return std::stoll(Value(file, sql));
}

void MakeSample(const std::filesystem::path& file, const SampleOptions& options) {
  // Page size and encoding take effect only while the database is still empty, and the page size
  // cannot change once the file is in WAL mode. Hence both come first, then the journal mode, then
  // the schema.
  std::string sql = "PRAGMA page_size=" + std::to_string(options.pageSize) + "; PRAGMA encoding='" +
                    options.encoding + "';";
  if (options.wal)
    sql += "PRAGMA journal_mode=WAL;";
  sql += kSchema;
  sql += "BEGIN;" + InsertItems(1, options.rows);
  // One row for each tenth item: 3000 items give 300 tags.
  sql += "INSERT INTO tags SELECT id, 'tag' || (id % 5) FROM items WHERE id % 10 = 0;";
  sql += "COMMIT;";
  // Dropping the filled table puts its pages on the free list; with auto-vacuum off, SQLite's
  // default, the file keeps its size and has space that compaction can give back.
  if (options.fillerRows > 0) {
    sql +=
        "CREATE TABLE filler (x); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
        "FROM c WHERE i < " +
        std::to_string(options.fillerRows) +
        ") INSERT INTO filler SELECT randomblob(300) FROM c; DROP TABLE filler;";
  }
  sql += "PRAGMA user_version=" + std::to_string(options.userVersion) +
         "; PRAGMA application_id=" + std::to_string(options.applicationId) + ";";
  Sql(file, sql);
  // Set last, when the connection in Sql is closed, so that permissions without write access do
  // not get in the way of building the file.
  std::filesystem::permissions(file, options.permissions);
}

// Leaves rows in the write-ahead log that the main file does not have yet. The file must already
// be in WAL mode and the ids from `first` to `last` unused. Without the two settings, SQLite would
// copy the log into the file, either once it grew long enough or when the last connection closed,
// and delete it on that close.
void AppendInWal(const std::filesystem::path& file, int first, int last) {
  SqliteConnection connection(file, SqliteConnection::Mode::ReadWrite);
  sqlite3_db_config(connection.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  connection.Execute("PRAGMA wal_autocheckpoint=0");
  connection.Execute(InsertItems(first, last));
  ASSERT_GT(std::filesystem::file_size(Sibling(file, "-wal")), 0u);
}

// Heads each query's rows with the query itself, so rows cannot pass from one section to another
// unnoticed. The root page numbers are left out, since a rebuilt file may place its tables
// elsewhere and still be equal.
std::vector<std::string> Contents(const std::filesystem::path& file) {
  SqliteConnection connection(file, SqliteConnection::Mode::ReadWrite);
  std::vector<std::string> all;
  for (const char* query :
       {"SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name",
        "SELECT id, name, qty, price, hex(data) FROM items ORDER BY id",
        "SELECT item, tag FROM tags ORDER BY item, tag", "SELECT name, seq FROM sqlite_sequence"}) {
    const std::vector<std::string> rows = RowsOf(connection, query);
    all.push_back(std::string("-- ") + query);
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}

// Lets SQLite compute and print the row, so that a REAL reads the same here as from a file: id 5
// gives "5|item 5|5|1.25|0000000000", the last part being five zero bytes in hex.
std::string ItemRow(std::int64_t id) {
  static SqliteConnection memory(":memory:", SqliteConnection::Mode::Create);
  SqliteStatement statement(memory, kItemRowSql);
  statement.BindInt64(1, id);
  std::string row;
  if (!statement.Step())
    return row;
  for (int i = 0; i < statement.ColumnCount(); ++i) {
    if (i > 0)
      row += "|";
    row += statement.ColumnText(i);
  }
  return row;
}

// Relies on SQLite's dbstat table, which has to be compiled in. It walks the b-trees, so ask for
// the pages before damaging them. The order is that of page numbers, not of keys, and an index is
// listed under its own name.
std::vector<Page> PagesOf(const std::filesystem::path& file, const std::string& object,
                          const std::string& kind) {
  SqliteConnection connection(file, SqliteConnection::Mode::ReadWrite);
  SqliteStatement statement(
      connection,
      "SELECT pageno, ncell FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY pageno");
  statement.BindText(1, object);
  statement.BindText(2, kind);
  std::vector<Page> pages;
  while (statement.Step())
    pages.push_back({statement.ColumnInt64(0), statement.ColumnInt64(1)});
  return pages;
}

void OverwritePages(const std::filesystem::path& file, const std::vector<std::int64_t>& pages,
                    int pageSize) {
  // A fixed seed gives the same garbage on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  for (const std::int64_t page : pages) {
    std::string garbage(static_cast<std::size_t>(pageSize), '\0');
    for (char& c : garbage)
      c = static_cast<char>(random() & 0xff);
    // Pages count from 1: with 4096-byte pages, page 3 starts at byte 8192. `pageSize` must be the
    // file's own, or the garbage lands across other pages.
    OverwriteBytes(file, (page - 1) * pageSize, garbage);
  }
}

void OverwriteBytes(const std::filesystem::path& file, std::int64_t offset,
                    const std::string& bytes) {
  // Opening for input as well keeps the existing contents; output alone would truncate the file.
  // It also means the file must exist.
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.seekp(offset);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(stream.good()) << "cannot write " << file;
}

std::string Bytes(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Looks at the link itself, so a symbolic link whose target is gone still counts as existing.
bool Exists(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(file, error));
}

std::filesystem::path Sibling(const std::filesystem::path& file, const char* suffix) {
  std::filesystem::path sibling = file;
  sibling += suffix;
  return sibling;
}

// Answers 0 when nothing was thrown. Exceptions of other types pass through to the test.
int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Error& error) {
    return error.Number();
  }
  return 0;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  // The signal would end the process; ignored, the write fails with EFBIG instead.
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  previousSoft_ = limit.rlim_cur;
  // Only the soft limit is lowered. The hard limit stays, which allows the destructor to raise the
  // soft one again without privileges. The limit holds for the whole process, not for one file.
  limit.rlim_cur = bytes;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previousSoft_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousHandler_);
}

// The child works on a copy of the process, so test failures and variables set inside `work` never
// reach the parent; only the returned text does. The child leaves through _exit, which skips the
// exit handlers and static destructors it inherited.
ChildOutcome RunInChild(unsigned limitSeconds, const std::function<std::string()>& work) {
  ChildOutcome outcome;
  int pipeEnds[2] = {-1, -1};
  if (::pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "no pipe";
    return outcome;
  }
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    // An ignored or handled SIGALRM would be inherited across the fork and could let a hanging
    // child outlive its limit; the default action ends it.
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(limitSeconds);
    std::string answer;
    // An exception must not unwind into the child's copy of the test runner, so it becomes text:
    // an engine error 57 is answered as "error 57".
    try {
      answer = work();
    } catch (const platform::Error& error) {
      answer = "error " + std::to_string(error.Number());
    } catch (const std::exception& error) {
      answer = std::string("exception ") + error.what();
    }
    for (std::size_t done = 0; done < answer.size();) {
      const ssize_t written = ::write(pipeEnds[1], answer.data() + done, answer.size() - done);
      if (written <= 0)
        break;
      done += static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  if (child < 0) {
    ::close(pipeEnds[0]);
    ADD_FAILURE() << "no fork";
    return outcome;
  }
  char buffer[4096];
  // Reads to the end before waiting for the child. An answer larger than the pipe's buffer blocks
  // the child until someone reads, so waiting first could leave both stuck. The end is seen only
  // because the parent has closed its own write end.
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    outcome.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // True also when `work` threw one of the caught exceptions; the output tells which. A child
  // stopped by the alarm has `ended` false and `signal` SIGALRM.
  outcome.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}

HelperProcess::HelperProcess(const std::string& mode, const std::filesystem::path& file) {
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start(QString::fromUtf8(MAINTENANCE_HELPER),
                 QStringList{QString::fromStdString(mode), QString::fromStdString(file.string())});
  if (!process_.waitForStarted(10000))
    ADD_FAILURE() << "the helper did not start";
}

HelperProcess::~HelperProcess() {
  if (process_.state() == QProcess::NotRunning)
    return;
  // The end of input is what the holding modes and the writer wait for, so they can close their
  // files in order; killing is the last resort.
  process_.closeWriteChannel();
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

// Searches all output so far, so a line printed before the call counts at once. The newline keeps
// "ack 1" from matching "ack 10". The timeout applies to each wait for more output, not to the
// whole call.
void HelperProcess::WaitFor(const std::string& line) {
  while (output_.find(line + "\n") == std::string::npos) {
    if (!process_.waitForReadyRead(20000)) {
      ADD_FAILURE() << "the helper did not print \"" << line << "\"; it printed:\n"
                    << output_ << process_.readAllStandardError().toStdString();
      return;
    }
    output_ += process_.readAllStandardOutput().toStdString();
  }
}

// Returns the lines from the start of the process, including those WaitFor has already seen.
std::vector<std::string> HelperProcess::Finish() {
  process_.closeWriteChannel();
  if (!process_.waitForFinished(30000))
    ADD_FAILURE() << "the helper did not end";
  output_ += process_.readAllStandardOutput().toStdString();
  std::vector<std::string> lines;
  std::istringstream stream(output_);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> RunHelper(const std::string& mode, const std::filesystem::path& file) {
  HelperProcess helper(mode, file);
  return helper.Finish();
}

}  // namespace quorrel::test
