// Compaction, both in memory and on disk: destination paths reach the file system exactly as
// named; both ways write the same file; a compaction that fails leaves no destination behind
// and the source as it was, and the source connection as it found it.
#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "platform/engine/Compaction.h"
#include "platform/engine/DatabaseRepair.h"
#include "platform/engine/MaintenanceLock.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/files/HostFaults.h"
#include "platform/files/HostIo.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"
#include "tests/support/FaultInjectingVfs.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << text;
}

// A way to compact: through memory (the samples here are far below the default bound) or
// straight into the destination file.
struct Way {
  const char* label;
  std::int64_t largestInMemory;
};

void PrintTo(const Way& way, std::ostream* out) {
  *out << way.label;
}

const Way kInMemory{"in_memory", platform::Compaction::kLargestInMemory};
const Way kOnDisk{"on_disk", -1};

class CompactionTest : public MaintenanceTest {
 protected:
  void Compact(const std::string& source, const std::string& destination, const Way& way) {
    platform::Compaction::FromFile(Host(source), Drive(source), Host(destination),
                                   Drive(destination), way.largestInMemory);
  }
};

class DestinationNameTest : public CompactionTest,
                            public ::testing::WithParamInterface<std::tuple<const char*, Way>> {};

TEST_P(DestinationNameTest, IsTheFileThatGetsWritten) {
  const auto& [name, way] = GetParam();
  MakeSample(Host("sales.mdb"), SampleOptions{});

  Compact("sales.mdb", name, way);

  EXPECT_EQ(Names(Root()), (std::set<std::string>{"Quorrel", "sales.mdb", name}));
  EXPECT_EQ(Contents(Host(name)), Contents(Host("sales.mdb")));
}

INSTANTIATE_TEST_SUITE_P(
    Names, DestinationNameTest,
    ::testing::Combine(::testing::Values("sales.APB", "it's.APB", "say \"cheese\".APB",
                                         "x'); DROP TABLE items; --.APB", "file:sales.APB",
                                         "file:sales.APB?mode=memory", "sales %41%20.APB",
                                         "sales#1.APB"),
                       ::testing::Values(kInMemory, kOnDisk)),
    [](const auto& info) {
      std::string label = std::get<1>(info.param).label;
      label += "_" + std::to_string(info.index);
      return label;
    });

// The copy written from memory is byte for byte the one SQLite writes itself, also when it
// takes more than one stretch to write out and the source is in WAL mode with rows that only
// its WAL holds.
TEST_F(CompactionTest, BothWaysWriteTheSameFile) {
  SampleOptions options;
  options.rows = 16000;
  options.fillerRows = 2000;
  options.wal = true;
  MakeSample(Host("sales.mdb"), options);
  AppendInWal(Host("sales.mdb"), 16001, 16100);

  Compact("sales.mdb", "memory.APB", kInMemory);
  Compact("sales.mdb", "disk.APB", kOnDisk);

  ASSERT_GT(fs::file_size(Host("memory.APB")), platform::host::kCopyChunkBytes);
  EXPECT_EQ(Bytes(Host("memory.APB")), Bytes(Host("disk.APB")));
  EXPECT_EQ(Contents(Host("memory.APB")), Contents(Host("sales.mdb")));
}

// Faults aimed at the compacted copy alone, in the steps after VACUUM INTO: its sync and its
// check, which run side by side.
struct CopyFaults {
  // The copy's fsync fails with this errno (0: it does not).
  int syncErrno = 0;
  // A page in the middle of the copy is overwritten as the check's connection opens it, so
  // that the check finds the damage.
  bool damaged = false;
};

// Installs `faults` on the copy `copy` (whose pages are 4096 bytes) for the life of the object.
// The control database must have been opened before, so that no connection of its own
// outlives the fault-injecting VFS.
class InjectedCopyFaults {
 public:
  InjectedCopyFaults(const CopyFaults& faults, const fs::path& copy)
      : hook_([faults, copy](platform::host::HostCall call, const fs::path& path) {
          return call == platform::host::HostCall::kSyncFile && path == copy ? faults.syncErrno : 0;
        }) {
    if (!faults.damaged)
      return;
    vfs_ = std::make_unique<FaultInjectingVfs>(
        [name = copy.string()](std::string_view path) { return path == name; });
    // VACUUM INTO opens the copy while it is still empty; the check's connection is the
    // first to open it full.
    vfs_->Observe([this, copy](VfsOp op, std::string_view, std::uint64_t) {
      if (op == VfsOp::Open && !damaged_ && fs::file_size(copy) > 0) {
        const auto pages = static_cast<std::int64_t>(fs::file_size(copy) / 4096);
        OverwritePages(copy, {pages / 2 + 1}, 4096);
        damaged_ = true;
      }
    });
  }

  // Whether the copy was to be damaged and was not.
  bool DamageMissed() const { return vfs_ && !damaged_; }

 private:
  platform::host::ScopedHostFaults hook_;
  std::unique_ptr<FaultInjectingVfs> vfs_;
  bool damaged_ = false;
};

struct FailureCase {
  const char* label;
  // Makes the files the case starts from in the drive's root.
  std::function<void(const fs::path& root)> prepare;
  const char* source;
  const char* destination;
  // The error number; 0 where any error will do (the host's reason decides the number).
  int error;
  // Writes beyond a third of the source's size fail, as on a full disk.
  bool diskFull = false;
  CopyFaults copy = {};
};

// Test names and failure messages show the case by its label.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.label;
}

void Sample(const fs::path& root) {
  MakeSample(root / "sales.mdb", SampleOptions{});
}

void WalSample(const fs::path& root) {
  SampleOptions options;
  options.wal = true;
  MakeSample(root / "sales.mdb", options);
}

class CompactionFailureTest : public CompactionTest,
                              public ::testing::WithParamInterface<std::tuple<FailureCase, Way>> {};

TEST_P(CompactionFailureTest, LeavesNoDestinationAndTheSourceAsItWas) {
  const auto& [failure, way] = GetParam();
  failure.prepare(Root());
  const std::set<std::string> namesBefore = Names(Root());
  std::map<std::string, std::string> bytesBefore;
  for (const std::string& name : namesBefore) {
    if (fs::is_regular_file(Root() / name))
      bytesBefore[name] = Bytes(Root() / name);
  }

  // The control database is opened before the fault seams exist and never goes through them.
  Engine().Workspaces(0).LogOn();
  std::optional<FileSizeLimit> limit;
  if (failure.diskFull)
    limit.emplace(fs::file_size(Host(failure.source)) / 3);
  int error = 0;
  {
    const InjectedCopyFaults faults(failure.copy, Host(failure.destination));
    error = ErrorOf([&] { Compact(failure.source, failure.destination, way); });
    EXPECT_FALSE(faults.DamageMissed()) << "the copy was never damaged";
  }
  limit.reset();

  if (failure.error != 0) {
    EXPECT_EQ(error, failure.error);
  } else {
    EXPECT_NE(error, 0);
  }
  EXPECT_EQ(Names(Root()), namesBefore);
  for (const auto& [name, bytes] : bytesBefore)
    EXPECT_EQ(Bytes(Root() / name), bytes) << name;
}

// Every case of the table, each run both ways.
std::vector<FailureCase> FailureCases() {
  return {
      FailureCase{"destination_exists",
                  [](const fs::path& root) {
                    Sample(root);
                    Write(root / "sales.APB", "keep me");
                  },
                  "sales.mdb", "sales.APB", platform::err::kDatabaseExists},
      FailureCase{"destination_is_a_directory",
                  [](const fs::path& root) {
                    Sample(root);
                    fs::create_directory(root / "sales.APB");
                  },
                  "sales.mdb", "sales.APB", platform::err::kDatabaseExists},
      FailureCase{"journal_beside_destination",
                  [](const fs::path& root) {
                    Sample(root);
                    Write(root / "sales.APB-journal", "an old journal");
                  },
                  "sales.mdb", "sales.APB", platform::err::kDatabaseExists},
      FailureCase{"wal_beside_destination",
                  [](const fs::path& root) {
                    Sample(root);
                    Write(root / "sales.APB-wal", "an old log");
                  },
                  "sales.mdb", "sales.APB", platform::err::kDatabaseExists},
      FailureCase{"destination_directory_missing", Sample, "sales.mdb", "missing\\sales.APB",
                  platform::err::kPathNotFound},
      FailureCase{"source_missing", [](const fs::path&) {}, "sales.mdb", "sales.APB",
                  platform::err::kCouldNotFindFile},
      FailureCase{"source_is_text",
                  [](const fs::path& root) { Write(root / "sales.mdb", "no database here"); },
                  "sales.mdb", "sales.APB", platform::err::kUnrecognizedFormat},
      FailureCase{"source_damaged",
                  [](const fs::path& root) {
                    Sample(root);
                    const std::vector<Page> leaves = PagesOf(root / "sales.mdb", "items", "leaf");
                    OverwritePages(root / "sales.mdb", {leaves.at(leaves.size() / 2).number}, 4096);
                  },
                  "sales.mdb", "sales.APB", platform::err::kUnrecognizedFormat},
      FailureCase{"disk_full", Sample, "sales.mdb", "sales.APB", 0, true},
      FailureCase{"copy_not_synced", Sample, "sales.mdb", "sales.APB", platform::err::kDeviceIO,
                  false, CopyFaults{EIO, false}},
      FailureCase{"wal_copy_not_synced", WalSample, "sales.mdb", "sales.APB",
                  platform::err::kDiskFull, false, CopyFaults{ENOSPC, false}},
      FailureCase{"copy_fails_its_check", Sample, "sales.mdb", "sales.APB",
                  platform::err::kEngineFailure, false, CopyFaults{0, true}},
      FailureCase{"wal_copy_fails_its_check", WalSample, "sales.mdb", "sales.APB",
                  platform::err::kEngineFailure, false, CopyFaults{0, true}},
      // Both sides of the sync and the check fail: the sync's error is told.
      FailureCase{"copy_neither_synced_nor_sound", Sample, "sales.mdb", "sales.APB",
                  platform::err::kDiskFull, false, CopyFaults{ENOSPC, true}}};
}

INSTANTIATE_TEST_SUITE_P(Tables, CompactionFailureTest,
                         ::testing::Combine(::testing::ValuesIn(FailureCases()),
                                            ::testing::Values(kInMemory, kOnDisk)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + "_" +
                                  std::get<1>(info.param).label;
                         });

struct SourceLevelCase {
  const char* label;
  // The synchronous level the source connection has before the compaction: neither OFF nor
  // SQLite's default FULL, so that a level left at OFF or put back as the default is caught.
  int level;
  bool diskFull;
  CopyFaults copy;
  int error;
};

void PrintTo(const SourceLevelCase& c, std::ostream* out) {
  *out << c.label;
}

class SourceConnectionTest : public MaintenanceTest,
                             public ::testing::WithParamInterface<SourceLevelCase> {};

// The compaction on disk runs VACUUM INTO at a level of its own on the maintenance lock's
// connection, which the lock goes on holding: the level it had comes back, whatever the
// compaction met. (Through memory it leaves the level alone: memdb does not sync.)
TEST_P(SourceConnectionTest, KeepsItsSynchronousLevel) {
  const SourceLevelCase& c = GetParam();
  MakeSample(Host("sales.mdb"), SampleOptions{});
  platform::RepairReport report;
  const std::unique_ptr<platform::MaintenanceLock> lock =
      platform::DatabaseRepair::Run(Host("sales.mdb"), Drive("sales.mdb"), report);
  ASSERT_NE(lock, nullptr);
  platform::SqliteConnection& connection = lock->Connection();
  connection.Execute("PRAGMA main.synchronous=" + std::to_string(c.level));

  std::optional<FileSizeLimit> limit;
  if (c.diskFull)
    limit.emplace(fs::file_size(Host("sales.mdb")) / 3);
  int error = 0;
  {
    const InjectedCopyFaults faults(c.copy, Host("sales.APB"));
    error = ErrorOf([&] {
      platform::Compaction::FromLock(*lock, Host("sales.mdb"), Drive("sales.mdb"),
                                     Host("sales.APB"), Drive("sales.APB"),
                                     kOnDisk.largestInMemory);
    });
  }
  limit.reset();

  EXPECT_EQ(error, c.error);
  platform::SqliteStatement level(connection, "PRAGMA main.synchronous");
  ASSERT_TRUE(level.Step());
  EXPECT_EQ(level.ColumnInt64(0), c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SourceConnectionTest,
    ::testing::Values(
        SourceLevelCase{"compacted_at_normal", 1, false, {}, 0},
        SourceLevelCase{"compacted_at_extra", 3, false, {}, 0},
        // The size limit's EFBIG is no ENOSPC to SQLite: a failed write.
        SourceLevelCase{"disk_full", 1, true, {}, platform::err::kDeviceIO},
        SourceLevelCase{"copy_not_synced", 3, false, {EIO, false}, platform::err::kDeviceIO},
        SourceLevelCase{
            "copy_fails_its_check", 1, false, {0, true}, platform::err::kEngineFailure}),
    [](const ::testing::TestParamInfo<SourceLevelCase>& info) { return info.param.label; });

}  // namespace
}  // namespace quorrel::test
