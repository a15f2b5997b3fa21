// A disk that fails under the repair: every failed read, write or open ends the repair with
// an error, never with a salvage that drops what it could not read, and the file is left
// exactly as it was.
#include <sqlite3.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "platform/engine/RepairReport.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"
#include "tests/support/FaultInjectingVfs.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

struct IoFault {
  const char* label;
  VfsOp op;
  int result;
  // Where the first failed operation falls among those of kind `op` in a repair without
  // faults, as a fraction of their number (0: the first one).
  double at;
  // How many fail one after the other (FaultInjectingVfs::kForever: all from then on).
  std::uint64_t count;
  int expectedError;
};

class IoFaultTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    // The control database is opened before the shim exists and never goes through it.
    Engine().Workspaces(0).LogOn();
  }

  // The files of the drive, the program's own directory left out.
  FaultInjectingVfs::Filter DataFiles() const {
    const std::string program = (Root() / "Quorrel").string() + "/";
    return FaultInjectingVfs::Both(FaultInjectingVfs::Under(Root()), [program](std::string_view p) {
      return p.substr(0, program.size()) != program;
    });
  }

  // The repair of `bytes` under sales.mdb with `fault` injected (none: nullopt): the error
  // it raised (0 for none) and the operations of the fault's kind it made.
  std::pair<int, std::uint64_t> RepairWith(const std::string& bytes, VfsOp op,
                                           const std::optional<IoFault>& fault,
                                           std::uint64_t total) {
    WriteOriginal(bytes);
    int error = 0;
    std::uint64_t count = 0;
    {
      FaultInjectingVfs vfs(DataFiles());
      if (fault) {
        const auto first = static_cast<std::uint64_t>(std::floor(fault->at * double(total))) + 1;
        vfs.Fail(fault->op, first, fault->result, fault->count);
      }
      error = ErrorOf([&] { Engine().RepairDatabase(Drive("sales.mdb")); });
      Engine().ReleaseMaintenanceLock();
      count = vfs.Count(op);
      if (fault) {
        EXPECT_GT(vfs.Failures(), 0u) << "the fault was never met";
      }
    }
    return {error, count};
  }

  void WriteOriginal(const std::string& bytes) {
    for (const std::string& name : Names(Root())) {
      if (name != "Quorrel")
        fs::remove(Root() / name);
    }
    std::ofstream(Host("sales.mdb"), std::ios::binary | std::ios::trunc) << bytes;
  }

  // Runs every case on the file `bytes` and checks that each ends with its error, the file
  // byte for byte as it was and nothing left beside it.
  void Check(const std::string& bytes, const std::vector<IoFault>& cases) {
    for (const IoFault& fault : cases) {
      SCOPED_TRACE(fault.label);
      const std::uint64_t total = RepairWith(bytes, fault.op, std::nullopt, 0).second;
      ASSERT_GT(total, 0u);
      const int error = RepairWith(bytes, fault.op, fault, total).first;
      EXPECT_EQ(error, fault.expectedError);
      EXPECT_TRUE(Bytes(Host("sales.mdb")) == bytes) << "the file was changed";
      EXPECT_EQ(Names(Root()), (std::set<std::string>{"Quorrel", "sales.mdb"}));
    }
  }
};

std::string SoundFile(const fs::path& file, int rows) {
  SampleOptions options;
  options.rows = rows;
  MakeSample(file, options);
  return Bytes(file);
}

TEST_F(IoFaultTest, FailedReadsOfASoundFileAreAnErrorNeverDamage) {
  const std::string bytes = SoundFile(Host("sales.mdb"), 10000);
  Check(bytes,
        {
            {"first_read", VfsOp::Read, SQLITE_IOERR_READ, 0.0, 1, 57},
            {"stretch_early", VfsOp::Read, SQLITE_IOERR_READ, 0.1, 30, 57},
            {"stretch_in_the_check", VfsOp::Read, SQLITE_IOERR_READ, 0.5, 30, 57},
            {"last_reads", VfsOp::Read, SQLITE_IOERR_READ, 0.9, 30, 57},
            {"every_read", VfsOp::Read, SQLITE_IOERR_READ, 0.2, FaultInjectingVfs::kForever, 57},
            {"cannot_open", VfsOp::Open, SQLITE_CANTOPEN, 0.0, 1, 3000},
            {"no_permission", VfsOp::Open, SQLITE_PERM, 0.0, 1, 3000},
        });
}

// Five leaf pages of items overwritten: the repair salvages the file. Reads of the damaged
// file that fail during the salvage, and a new file the disk cannot take, end the repair;
// the damaged file stays as it was for a better try.
TEST_F(IoFaultTest, FailuresDuringTheSalvageAreAnErrorAndLeaveTheDamagedFile) {
  const fs::path file = Host("sales.mdb");
  SoundFile(file, 10000);
  const std::vector<Page> leaves = PagesOf(file, "items", "leaf");
  ASSERT_GT(leaves.size(), 20u);
  std::vector<std::int64_t> pages;
  for (std::size_t i = 1; i <= 5; ++i)
    pages.push_back(leaves[i * leaves.size() / 6].number);
  OverwritePages(file, pages, 4096);
  const std::string bytes = Bytes(file);
  Check(bytes, {
                   {"stretch_of_reads_early", VfsOp::Read, SQLITE_IOERR_READ, 0.2, 30, 57},
                   {"stretch_of_reads_midway", VfsOp::Read, SQLITE_IOERR_READ, 0.5, 30, 57},
                   {"stretch_of_reads_late", VfsOp::Read, SQLITE_IOERR_READ, 0.8, 30, 57},
                   {"disk_full_midway", VfsOp::Write, SQLITE_FULL, 0.5, 1, 61},
                   {"write_fails", VfsOp::Write, SQLITE_IOERR_WRITE, 0.1, 1, 57},
                   {"new_file_cannot_open", VfsOp::Open, SQLITE_CANTOPEN, 0.5, 1, 3000},
               });
}

// The same file without faults: the salvage says what it could not read.
TEST_F(IoFaultTest, WithoutFaultsTheDamagedFileIsRebuiltAndTheShortfallReported) {
  const fs::path file = Host("sales.mdb");
  SoundFile(file, 10000);
  const std::vector<Page> leaves = PagesOf(file, "items", "leaf");
  OverwritePages(file, {leaves[leaves.size() / 2].number}, 4096);
  const platform::RepairReport report = Engine().RepairDatabase(Drive("sales.mdb"));
  Engine().ReleaseMaintenanceLock();
  EXPECT_TRUE(report.rebuilt);
  EXPECT_FALSE(report.Complete());
  EXPECT_EQ(report.unreadableRanges, 1);
  EXPECT_EQ(report.rowsCopied,
            Number(file, "SELECT count(*) FROM items") + Number(file, "SELECT count(*) FROM tags"));
  // The recovery from the pages finds the overwritten page and no row on it.
  EXPECT_EQ(report.Shortfall(),
            "1 damaged range of rows could not be read; 1 page could not be read");
}

// The process killed at a write, sync, truncation or deletion of the salvage: whatever point
// it dies at, the listed name holds the damaged file as it was or the whole salvaged one.
TEST_F(IoFaultTest, AKillAtAnyWriteOfTheSalvageLeavesTheOldFileOrTheWholeNewOne) {
  const fs::path file = Host("sales.mdb");
  SoundFile(file, 3000);
  const std::vector<Page> leaves = PagesOf(file, "items", "leaf");
  OverwritePages(file, {leaves[leaves.size() / 3].number}, 4096);
  const std::string bytes = Bytes(file);

  // The mutating operations of a repair without faults.
  WriteOriginal(bytes);
  std::uint64_t total = 0;
  {
    FaultInjectingVfs vfs(DataFiles());
    vfs.Observe([&](VfsOp op, std::string_view, std::uint64_t) { total += IsMutating(op); });
    Engine().RepairDatabase(Drive("sales.mdb"));
    Engine().ReleaseMaintenanceLock();
  }
  ASSERT_GT(total, 3u);
  const std::int64_t salvagedRows = Number(file, "SELECT count(*) FROM items");

  for (const std::uint64_t killAt : {std::uint64_t{1}, total / 4, total / 2, total - 1, total}) {
    SCOPED_TRACE(killAt);
    WriteOriginal(bytes);
    const ChildOutcome outcome = RunInChild(20, [&] {
      FaultInjectingVfs vfs(DataFiles());
      std::uint64_t seen = 0;
      vfs.Observe([&](VfsOp op, std::string_view, std::uint64_t) {
        if (IsMutating(op) && ++seen == killAt)
          ::raise(SIGKILL);
      });
      Engine().RepairDatabase(Drive("sales.mdb"));
      return std::string("ended");
    });
    ASSERT_FALSE(outcome.ended) << "not killed: " << outcome.output;
    ASSERT_EQ(outcome.signal, SIGKILL);
    if (Bytes(file) == bytes)
      continue;
    EXPECT_EQ(Value(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Number(file, "SELECT count(*) FROM items"), salvagedRows);
  }
}

}  // namespace
}  // namespace quorrel::test
