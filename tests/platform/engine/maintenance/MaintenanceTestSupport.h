#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ControlDatabaseFixture.h"

namespace quorrel::test {

// The engine's maintenance tests: a program directory with a configured engine (not yet logged
// on) on a fresh temporary drive Q:. Databases are made in the drive's root.
class MaintenanceTest : public ::testing::Test {
 protected:
  platform::DatabaseEngine& Engine() { return fixture_.Engine(); }
  // "Q:\<name>" and its host path.
  std::string Drive(const std::string& name) const { return fixture_.Drive().Path(name); }
  std::filesystem::path Host(const std::string& name) const {
    return fixture_.Drive().HostPath(name);
  }
  const std::filesystem::path& Root() const { return fixture_.Drive().Root(); }

  ControlDatabaseFixture fixture_;
};

// Runs `sql` on `file` through a connection of its own (made when missing).
void Sql(const std::filesystem::path& file, const std::string& sql);
// Every row of `sql` on `file`, each row's columns joined by "|" (NULL as "NULL").
std::vector<std::string> Rows(const std::filesystem::path& file, const std::string& sql);
// The first column of the first row, or "<no row>".
std::string Value(const std::filesystem::path& file, const std::string& sql);
std::int64_t Number(const std::filesystem::path& file, const std::string& sql);

// How a sample database is made by MakeSample.
struct SampleOptions {
  int pageSize = 4096;
  bool wal = false;
  int rows = 2000;
  // Rows of a table dropped at the end, leaving free pages behind.
  int fillerRows = 0;
  std::int32_t userVersion = 0;
  std::int32_t applicationId = 0;
  std::filesystem::perms permissions =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  const char* encoding = "UTF-8";
};

// A database with a rowid table "items" (AUTOINCREMENT key, an index, texts, reals, blobs), a
// WITHOUT ROWID table "tags", a view and a trigger. Row i of items is
// ("item i", i % 97, i * 0.25, a blob of i % 64 bytes).
void MakeSample(const std::filesystem::path& file, const SampleOptions& options);
// Commits rows first..last of items (as MakeSample makes them) to a database in WAL mode and
// leaves them in the WAL: the connection does not checkpoint when it closes, so the database
// file alone lacks them.
void AppendInWal(const std::filesystem::path& file, int first, int last);
// Everything a sample holds that a repair or compaction must keep: its schema (type, name,
// table, statement), every row of both tables, the AUTOINCREMENT counter.
std::vector<std::string> Contents(const std::filesystem::path& file);
// The rows of items as Contents lists them, for checking salvaged rows one by one.
std::string ItemRow(std::int64_t id);

struct Page {
  std::int64_t number;
  std::int64_t cells;
};
// The b-tree pages of `object` (a table or index) of the given kind ("leaf", "internal").
std::vector<Page> PagesOf(const std::filesystem::path& file, const std::string& object,
                          const std::string& kind);
// Overwrites whole pages with pseudo-random bytes (a fixed seed: the same every run).
void OverwritePages(const std::filesystem::path& file, const std::vector<std::int64_t>& pages,
                    int pageSize);
void OverwriteBytes(const std::filesystem::path& file, std::int64_t offset,
                    const std::string& bytes);

// A file's bytes. Opens and closes the file: never for a file the engine holds locked.
std::string Bytes(const std::filesystem::path& file);
// The names in a directory.
std::set<std::string> Names(const std::filesystem::path& directory);
bool Exists(const std::filesystem::path& file);
std::filesystem::path Sibling(const std::filesystem::path& file, const char* suffix);

// The number of the platform::Error that `action` raises, or 0 when it raises none.
int ErrorOf(const std::function<void()>& action);

// While the object lives, writes that would make a file larger than `bytes` fail (EFBIG), as
// on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t previousSoft_ = 0;
  void (*previousHandler_)(int) = nullptr;
};

// What RunInChild saw of its child.
struct ChildOutcome {
  // False when the child was killed (by its time limit or a crash).
  bool ended = false;
  int signal = 0;  // the signal that ended it, when it did not end
  std::string output;
  double seconds = 0;
};

// Runs `work` in a forked child that SIGALRM ends after `limitSeconds`, and hands back what
// `work` returned. A platform::Error that `work` raises is handed back as "error <number>".
// The child ends with _exit: nothing of the test's state is torn down twice.
ChildOutcome RunInChild(unsigned limitSeconds, const std::function<std::string()>& work);

// The test helper program (MaintenanceHelper.cpp) as another process.
class HelperProcess {
 public:
  HelperProcess(const std::string& mode, const std::filesystem::path& file);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Waits until the helper has printed `line` (fails the test after a timeout).
  void WaitFor(const std::string& line);
  // Closes its input, waits for it to end, and returns everything it printed, line by line.
  std::vector<std::string> Finish();

 private:
  QProcess process_;
  std::string output_;
};

// Runs the helper in `mode` on `file` to its end and returns what it printed.
std::vector<std::string> RunHelper(const std::string& mode, const std::filesystem::path& file);

}  // namespace quorrel::test
