// Repair and compaction of sound databases: everything kept, nothing left beside them.
#include <filesystem>
#include <ostream>

#include "platform/engine/RepairReport.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

struct SoundCase {
  // The label becomes the last part of the test's name through the generator at the suite's
  // instantiation, so it must be unique, not empty, and made of letters, digits and underscores.
  const char* label;
  SampleOptions options;
  // Rows committed to the WAL and never checkpointed (WAL cases only).
  int walOnlyRows = 0;
};

// Test names and failure messages show the case by its label.
void PrintTo(const SoundCase& c, std::ostream* out) {
  *out << c.label;
}

// A copy of the database and its WAL under another name, read for what the file holds
// without disturbing the original's WAL.
std::vector<std::string> ContentsOfCopy(const fs::path& file, const fs::path& copy) {
  fs::copy_file(file, copy);
  // SQLite finds a WAL by the database's name, so it is copied under the copy's name. Without it,
  // rows not yet checkpointed would be missing from the contents.
  if (Exists(Sibling(file, "-wal")))
    fs::copy_file(Sibling(file, "-wal"), Sibling(copy, "-wal"));
  return Contents(copy);
}

class SoundDatabaseTest : public MaintenanceTest,
                          public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SoundDatabaseTest, RepairAndCompactionKeepRowsSchemaAndSettings) {
  const SoundCase& sound = GetParam();
  const fs::path file = Host("sales.mdb");
  MakeSample(file, sound.options);
  if (sound.walOnlyRows > 0) {
    // With 100 sample rows and 500 WAL rows the range is 101 to 600, so the new rows follow on
    // from the sample's.
    AppendInWal(file, sound.options.rows + 1, sound.options.rows + sound.walOnlyRows);
    // An empty WAL would turn this case into a second checkpointed one that passes without testing
    // anything, so the test stops here.
    ASSERT_GT(fs::file_size(Sibling(file, "-wal")), 0u) << "the WAL should hold rows";
  }
  const std::vector<std::string> expected = ContentsOfCopy(file, Root() / "expected.db");
  // The last row is the one that goes missing if the copy was read without its WAL. Without this
  // check, an expectation lacking those rows would match a repair that lost them.
  ASSERT_NE(
      std::find(expected.begin(), expected.end(), ItemRow(sound.options.rows + sound.walOnlyRows)),
      expected.end());
  // Folding a WAL into its database changes the main file, so the bytes are compared for rollback
  // mode alone.
  const std::string bytesBefore = sound.options.wal ? "" : Bytes(file);

  const platform::RepairReport report = Engine().RepairDatabase(Drive("sales.mdb"));
  EXPECT_FALSE(report.rebuilt);
  EXPECT_TRUE(report.Complete());
  EXPECT_EQ(report.Shortfall(), "");
  // Checked before anything below opens the file, since a connection of the test's own could
  // create or remove these side files.
  EXPECT_FALSE(Exists(Sibling(file, "-wal")));
  EXPECT_FALSE(Exists(Sibling(file, "-shm")));
  EXPECT_FALSE(Exists(Sibling(file, "-journal")));
  // Compaction reads the repaired file, so its result also depends on what the repair left.
  Engine().CompactDatabase(Drive("sales.mdb"), Drive("sales.APB"));
  Engine().ReleaseMaintenanceLock();

  // A sound rollback-mode file is left byte for byte as it was.
  if (!sound.options.wal) {
    EXPECT_EQ(Bytes(file), bytesBefore);
  }
  const fs::path compacted = Host("sales.APB");
  for (const fs::path& result : {file, compacted}) {
    SCOPED_TRACE(result.filename().string());
    EXPECT_EQ(Contents(result), expected);
    EXPECT_EQ(Number(result, "PRAGMA page_size"), sound.options.pageSize);
    EXPECT_EQ(Number(result, "PRAGMA user_version"), sound.options.userVersion);
    EXPECT_EQ(Number(result, "PRAGMA application_id"), sound.options.applicationId);
    EXPECT_EQ(Value(result, "PRAGMA encoding"), sound.options.encoding);
    EXPECT_EQ(Value(result, "PRAGMA journal_mode"), sound.options.wal ? "wal" : "delete");
    EXPECT_EQ(Value(result, "PRAGMA quick_check"), "ok");
    EXPECT_EQ(fs::status(result).permissions(), sound.options.permissions);
    // Asked again after the reads above, so both files are also known to have no side files once
    // they have been opened.
    EXPECT_FALSE(Exists(Sibling(result, "-wal")));
    EXPECT_FALSE(Exists(Sibling(result, "-shm")));
    EXPECT_FALSE(Exists(Sibling(result, "-journal")));
  }
  // Filler is what gives compaction something to reclaim. Without it the two files may be the same
  // size, so nothing is asserted.
  if (sound.options.fillerRows > 0) {
    EXPECT_LT(fs::file_size(compacted), fs::file_size(file));
  }
  // The whole set is compared, so a leftover temporary file under any name fails the test. The
  // copy made for the expected contents is one of the four.
  EXPECT_EQ(Names(Root()),
            (std::set<std::string>{"Quorrel", "expected.db", "sales.APB", "sales.mdb"}));
}

// Starts from the defaults, so a case states just what differs. A lambda passed here must capture
// nothing, or it won't convert to the function pointer.
SampleOptions With(void (*change)(SampleOptions&)) {
  SampleOptions options;
  change(options);
  return options;
}

// Mode 0640, which differs from the 0644 a new file gets under the common umask 022, so a result
// that lost its permissions shows.
constexpr auto kOwnerAndGroupRead =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

INSTANTIATE_TEST_SUITE_P(
    Tables, SoundDatabaseTest,
    ::testing::Values(SoundCase{"plain", SampleOptions{}},
                      SoundCase{"free_pages_and_settings", With([](SampleOptions& o) {
                                  o.fillerRows = 3000;
                                  o.userVersion = 7;
                                  o.applicationId = 0x51554f52;
                                  o.permissions = kOwnerAndGroupRead;
                                })},
                      SoundCase{"small_pages", With([](SampleOptions& o) {
                                  o.pageSize = 1024;
                                  o.fillerRows = 1000;
                                })},
                      SoundCase{"large_pages", With([](SampleOptions& o) { o.pageSize = 65536; })},
                      SoundCase{"utf16", With([](SampleOptions& o) { o.encoding = "UTF-16le"; })},
                      SoundCase{"wal_checkpointed", With([](SampleOptions& o) { o.wal = true; })},
                      SoundCase{"wal_with_uncheckpointed_rows", With([](SampleOptions& o) {
                                  o.wal = true;
                                  o.fillerRows = 2000;
                                  o.userVersion = 3;
                                  o.permissions = kOwnerAndGroupRead;
                                }),
                                500}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return info.param.label; });

}  // namespace
}  // namespace quorrel::test
