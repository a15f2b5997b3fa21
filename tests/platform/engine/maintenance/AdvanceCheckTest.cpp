// The integrity check made ahead of a repair, without a lock: its verdict stands only for the
// file exactly as it was checked. Whatever happens to the file between the check and the
// repair's lock, the repair judges the file itself; damage done in between is found and
// salvaged as if there had been no check ahead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "platform/engine/AdvanceCheck.h"
#include "platform/engine/RepairReport.h"
#include "platform/engine/SqliteConnection.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

// A connection that holds the exclusive lock on `file`, as the repair's does.
platform::SqliteConnection Locked(const fs::path& file) {
  platform::SqliteConnection connection(file, platform::SqliteConnection::Mode::ReadWrite);
  connection.Execute("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT");
  return connection;
}

// Puts the modification time of `file` back to `status`'s, as a program that hides its
// writes would.
void RestoreModified(const fs::path& file, const struct stat& status) {
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

void OverwriteIndexLeaf(const fs::path& file) {
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const std::vector<Page> leaves = PagesOf(file, "items_name", "leaf");
  OverwritePages(file, {leaves.at(leaves.size() / 2).number}, 4096);
  RestoreModified(file, before);
}

struct Change {
  const char* label;
  // Done to the sample at `file` after the check ahead and before the lock.
  std::function<void(const fs::path& file)> change;
  // Whether the file is damaged afterwards, for the repair to find.
  bool damages = false;
};

void PrintTo(const Change& c, std::ostream* out) {
  *out << c.label;
}

class ChangeAfterCheckTest : public MaintenanceTest,
                             public ::testing::WithParamInterface<Change> {};

TEST_P(ChangeAfterCheckTest, VoidsTheVerdictAndTheRepairJudgesTheFileItself) {
  const fs::path file = Host("sales.mdb");
  MakeSample(file, SampleOptions{});
  platform::AdvanceCheck ahead = platform::AdvanceCheck::Run(file);
  {
    const platform::SqliteConnection lock = Locked(file);
    ASSERT_TRUE(ahead.StillPasses(file, lock)) << "the sound, unchanged file passes";
  }

  GetParam().change(file);

  {
    const platform::SqliteConnection lock = Locked(file);
    EXPECT_FALSE(ahead.StillPasses(file, lock));
  }
  const platform::RepairReport report =
      Engine().RepairDatabase(Drive("sales.mdb"), std::move(ahead));
  Engine().ReleaseMaintenanceLock();
  EXPECT_EQ(report.rebuilt, GetParam().damages);
  EXPECT_EQ(Value(file, "PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    AdvanceCheck, ChangeAfterCheckTest,
    ::testing::Values(
        Change{"a commit by another connection",
               [](const fs::path& file) {
                 Sql(file,
                     "INSERT INTO items(name, qty, price, data) VALUES ('late', 1, 1.0, x'00')");
               }},
        Change{"an index page overwritten, the modification time put back", OverwriteIndexLeaf,
               true},
        Change{"the file replaced by a copy of itself under its name",
               [](const fs::path& file) {
                 const fs::path copy = file.string() + ".copy";
                 fs::copy_file(file, copy);
                 fs::rename(copy, file);
               }},
        Change{"its permissions changed", [](const fs::path& file) {
                 fs::permissions(
                     file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
               }}));

struct NoVerdict {
  const char* label;
  // Makes the file at `file` before the check ahead.
  std::function<void(const fs::path& file)> make;
  bool damaged = false;
};

void PrintTo(const NoVerdict& c, std::ostream* out) {
  *out << c.label;
}

class NoVerdictTest : public MaintenanceTest, public ::testing::WithParamInterface<NoVerdict> {};

TEST_P(NoVerdictTest, LeavesTheCheckToTheRepair) {
  const fs::path file = Host("sales.mdb");
  GetParam().make(file);
  platform::AdvanceCheck ahead = platform::AdvanceCheck::Run(file);
  {
    // Not locked: the repair first recovers a file with a journal or a WAL, which a lock
    // taken here would do for it.
    const platform::SqliteConnection reader(file, platform::SqliteConnection::Mode::ReadOnly);
    EXPECT_FALSE(ahead.StillPasses(file, reader));
  }
  const platform::RepairReport report =
      Engine().RepairDatabase(Drive("sales.mdb"), std::move(ahead));
  Engine().ReleaseMaintenanceLock();
  EXPECT_EQ(report.rebuilt, GetParam().damaged);
  EXPECT_EQ(Value(file, "PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(AdvanceCheck, NoVerdictTest,
                         ::testing::Values(NoVerdict{"damaged",
                                                     [](const fs::path& file) {
                                                       MakeSample(file, SampleOptions{});
                                                       OverwriteIndexLeaf(file);
                                                     },
                                                     true},
                                           NoVerdict{"in WAL mode with frames not yet in the file",
                                                     [](const fs::path& file) {
                                                       SampleOptions wal;
                                                       wal.wal = true;
                                                       MakeSample(file, wal);
                                                       AppendInWal(file, 2001, 2100);
                                                     }},
                                           NoVerdict{"with a journal beside it",
                                                     [](const fs::path& file) {
                                                       MakeSample(file, SampleOptions{});
                                                       fs::copy_file(file,
                                                                     file.string() + "-journal");
                                                     }}));

}  // namespace
}  // namespace quorrel::test
