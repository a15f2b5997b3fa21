// Other connections: a file another program has open is refused, touching nothing; between
// repair and the end of compaction no writer commits anything the compacted file lacks.
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <set>

#include "platform/core/ErrorNumber.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/files/FileServices.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

SampleOptions Journal(bool wal) {
  SampleOptions options;
  options.wal = wal;
  return options;
}

// Every file in the directory with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const std::string& name : Names(directory)) {
    if (fs::is_regular_file(directory / name))
      files[name] = Bytes(directory / name);
  }
  return files;
}

struct HolderCase {
  const char* label;
  const char* mode;  // of the helper program
  bool wal;
};

// Test names and failure messages show the case by its label.
void PrintTo(const HolderCase& c, std::ostream* out) {
  *out << c.label;
}

class OpenElsewhereTest : public MaintenanceTest,
                          public ::testing::WithParamInterface<HolderCase> {};

TEST_P(OpenElsewhereTest, RepairRefusesWith3356AndTouchesNothing) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, Journal(GetParam().wal));
  if (GetParam().wal)
    AppendInWal(file, 2001, 2100);
  HelperProcess holder(GetParam().mode, file);
  holder.WaitFor("ready");
  const std::map<std::string, std::string> before = Snapshot(Root());

  EXPECT_EQ(ErrorOf([&] { Engine().RepairDatabase(Drive("sales.mdb")); }),
            platform::err::kOpenedExclusively);

  EXPECT_EQ(Snapshot(Root()), before);
}

INSTANTIATE_TEST_SUITE_P(Tables, OpenElsewhereTest,
                         ::testing::Values(HolderCase{"plain_descriptor", "hold-fd", false},
                                           HolderCase{"idle_connection", "hold-idle", false},
                                           HolderCase{"reader", "hold-reader", false},
                                           HolderCase{"idle_wal_connection", "hold-idle", true},
                                           HolderCase{"wal_reader", "hold-reader", true}),
                         [](const ::testing::TestParamInfo<HolderCase>& info) {
                           return info.param.label;
                         });

// Connections of this same process are not in the scan of other processes' descriptors; their
// locks alone keep the repair out.
struct LockHolderCase {
  const char* label;
  bool wal;
  const char* hold;  // SQL that leaves the connection holding a lock
};

// Test names and failure messages show the case by its label.
void PrintTo(const LockHolderCase& c, std::ostream* out) {
  *out << c.label;
}

class LockHeldTest : public MaintenanceTest,
                     public ::testing::WithParamInterface<LockHolderCase> {};

TEST_P(LockHeldTest, RepairRefusesWith3356AndTouchesNothing) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, Journal(GetParam().wal));
  if (GetParam().wal)
    AppendInWal(file, 2001, 2100);
  platform::SqliteConnection other(file, platform::SqliteConnection::Mode::ReadWrite);
  other.Execute(GetParam().hold);
  const std::map<std::string, std::string> before = Snapshot(Root());

  EXPECT_EQ(ErrorOf([&] { Engine().RepairDatabase(Drive("sales.mdb")); }),
            platform::err::kOpenedExclusively);

  EXPECT_EQ(Snapshot(Root()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LockHeldTest,
    ::testing::Values(LockHolderCase{"wal_reader", true, "BEGIN; SELECT count(*) FROM items"},
                      LockHolderCase{"wal_idle", true, "SELECT count(*) FROM items"},
                      LockHolderCase{"reader", false, "BEGIN; SELECT count(*) FROM items"},
                      LockHolderCase{"writer", false,
                                     "BEGIN IMMEDIATE; DELETE FROM tags WHERE item = 10"}),
    [](const ::testing::TestParamInfo<LockHolderCase>& info) { return info.param.label; });

// The numbers k of the lines "<word> k" that the writer printed.
std::set<std::int64_t> Numbered(const std::vector<std::string>& lines, const std::string& word) {
  std::set<std::int64_t> numbers;
  for (const std::string& line : lines) {
    if (line.rfind(word + " ", 0) == 0)
      numbers.insert(std::stoll(line.substr(word.size() + 1)));
  }
  return numbers;
}

class ConcurrentWriterTest : public MaintenanceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ConcurrentWriterTest, NoAcknowledgedCommitIsMissingFromTheCompactedFile) {
  const fs::path file = Host("sales.mdb");
  SampleOptions options = Journal(GetParam());
  options.fillerRows = 2000;
  MakeSample(file, options);
  Sql(file, "CREATE TABLE log (n INTEGER)");
  HelperProcess writer("writer", file);
  writer.WaitFor("ready");

  // While the writer is inside a commit it has the file open, and the repair refuses; the run
  // would log that and go on, the test tries again.
  int error = platform::err::kOpenedExclusively;
  for (int attempt = 0; attempt < 500 && error == platform::err::kOpenedExclusively; ++attempt) {
    error = ErrorOf([&] { Engine().RepairDatabase(Drive("sales.mdb")); });
    if (error != 0)
      ::usleep(1000);
  }
  ASSERT_EQ(error, 0);
  Engine().CompactDatabase(Drive("sales.mdb"), Drive("sales.APB"));
  // The writer goes on trying while the lock is held.
  ::usleep(100000);
  const std::vector<std::string> lines = writer.Finish();
  Engine().ReleaseMaintenanceLock();

  const std::set<std::int64_t> acknowledged = Numbered(lines, "ack");
  std::set<std::int64_t> compacted;
  for (const std::string& n : Rows(Host("sales.APB"), "SELECT n FROM log")) {
    compacted.insert(std::stoll(n));
  }
  EXPECT_FALSE(acknowledged.empty());
  EXPECT_EQ(compacted, acknowledged);
  // The writer was refused after the repair: the commits it tried last all failed.
  const std::set<std::int64_t> refused = Numbered(lines, "fail");
  ASSERT_FALSE(refused.empty());
  EXPECT_GT(*refused.rbegin(), *acknowledged.rbegin());
}

INSTANTIATE_TEST_SUITE_P(Modes, ConcurrentWriterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "wal" : "rollback";
                         });

class MaintenanceLockTest : public MaintenanceTest {
 protected:
  // The run's own steps on sales.mdb up to the deletions: repair, compact, move the old file
  // aside as sales.CRB, give the copy the listed name.
  void RepairCompactAndSwap() {
    Engine().RepairDatabase(Drive("sales.mdb"));
    Engine().CompactDatabase(Drive("sales.mdb"), Drive("sales.APB"));
    platform::Files().Rename(Drive("sales.mdb"), Drive("sales.CRB"));
    platform::Files().Rename(Drive("sales.APB"), Drive("sales.mdb"));
  }
};

TEST_F(MaintenanceLockTest, HoldsTheFileFromRepairUntilReleased) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, SampleOptions{});
  Sql(file, "CREATE TABLE log (n INTEGER)");

  Engine().RepairDatabase(Drive("sales.mdb"));
  EXPECT_EQ(RunHelper("write-once", file), std::vector<std::string>{"fail 0"});
  Engine().CompactDatabase(Drive("sales.mdb"), Drive("sales.APB"));
  EXPECT_EQ(RunHelper("write-once", file), std::vector<std::string>{"fail 0"});
  Engine().ReleaseMaintenanceLock();
  EXPECT_EQ(RunHelper("write-once", file), std::vector<std::string>{"ack 0"});
}

TEST_F(MaintenanceLockTest, HoldsASalvagedFileFromRepairUntilReleased) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, SampleOptions{});
  Sql(file, "CREATE TABLE log (n INTEGER)");
  const std::vector<Page> leaves = PagesOf(file, "items", "leaf");
  OverwritePages(file, {leaves.at(leaves.size() / 2).number}, 4096);

  Engine().RepairDatabase(Drive("sales.mdb"));
  EXPECT_EQ(RunHelper("write-once", file), std::vector<std::string>{"fail 0"});
  Engine().ReleaseMaintenanceLock();
  EXPECT_EQ(RunHelper("write-once", file), std::vector<std::string>{"ack 0"});
}

TEST_F(MaintenanceLockTest, MaintenanceOfAnotherFileReleasesIt) {
  for (const char* name : {"a.mdb", "b.mdb"}) {
    MakeSample(Host(name), SampleOptions{});
    Sql(Host(name), "CREATE TABLE log (n INTEGER)");
  }

  Engine().RepairDatabase(Drive("a.mdb"));
  Engine().RepairDatabase(Drive("b.mdb"));
  EXPECT_EQ(RunHelper("write-once", Host("a.mdb")), std::vector<std::string>{"ack 0"});
  EXPECT_EQ(RunHelper("write-once", Host("b.mdb")), std::vector<std::string>{"fail 0"});

  Engine().CompactDatabase(Drive("a.mdb"), Drive("a.APB"));
  EXPECT_EQ(RunHelper("write-once", Host("b.mdb")), std::vector<std::string>{"ack 0"});
}

// The run's own steps: compact, move the old file aside, give the copy its name, delete the
// old file. The copy under the listed name is free for writers at once; the old file, while
// it exists, stays locked.
TEST_F(MaintenanceLockTest, StaysWithTheOldFileWhenTheCopyTakesItsName) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, SampleOptions{});
  Sql(file, "CREATE TABLE log (n INTEGER)");

  RepairCompactAndSwap();

  EXPECT_EQ(RunHelper("write-once", file), std::vector<std::string>{"ack 0"});
  EXPECT_EQ(RunHelper("write-once", Host("sales.CRB")), std::vector<std::string>{"fail 0"});
  platform::Files().Kill(Drive("sales.CRB"));
  // A compaction of the listed name now reads the new file, not the locked old one.
  Engine().CompactDatabase(Drive("sales.mdb"), Drive("again.APB"));
  EXPECT_EQ(Rows(Host("again.APB"), "SELECT n FROM log"), std::vector<std::string>{"0"});
}

// Descriptors of this process that lead to `name` after it was deleted.
int DescriptorsOfDeleted(const std::string& name) {
  int found = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.find(name + " (deleted)") != std::string::npos)
      ++found;
  }
  return found;
}

// After the run's steps the lock holds the deleted old file, whose blocks its descriptor keeps:
// let go in the background, it is gone by the time the next maintenance call begins.
TEST_F(MaintenanceLockTest, OnTheDeletedOldFileIsLetGoInTheBackgroundBeforeTheNextCall) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, SampleOptions{});
  Sql(file, "CREATE TABLE log (n INTEGER)");
  RepairCompactAndSwap();
  platform::Files().Kill(Drive("sales.CRB"));
  ASSERT_GT(DescriptorsOfDeleted("sales.CRB"), 0);

  Engine().ReleaseMaintenanceLockInBackground();
  Engine().RepairDatabase(Drive("sales.mdb"));
  EXPECT_EQ(DescriptorsOfDeleted("sales.CRB"), 0);
  EXPECT_EQ(RunHelper("write-once", file), std::vector<std::string>{"fail 0"});
  Engine().ReleaseMaintenanceLock();
  EXPECT_EQ(RunHelper("write-once", file), std::vector<std::string>{"ack 0"});
}

// A lock whose file is still under its name is let go before the call returns.
TEST_F(MaintenanceLockTest, OnAFileStillInItsPlaceIsLetGoAtOnce) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, SampleOptions{});
  Sql(file, "CREATE TABLE log (n INTEGER)");

  Engine().RepairDatabase(Drive("sales.mdb"));
  Engine().ReleaseMaintenanceLockInBackground();
  EXPECT_EQ(RunHelper("write-once", file), std::vector<std::string>{"ack 0"});
}

}  // namespace
}  // namespace quorrel::test
