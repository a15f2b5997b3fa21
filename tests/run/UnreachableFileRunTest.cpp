// A listed file that cannot be reached costs its own row and no more: whatever keeps the run
// from it (a missing folder, an unmapped drive, a name that is no file, a refused permission),
// the next file in the list is maintained as usual.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "tests/run/RunFixture.h"

namespace quorrel::test {
namespace {

using platform::FileOperation;

struct UnreachableCase {
  const char* name;
  // Prepares the drive or the seam; returns the name to list first.
  std::function<std::string(TempDrive&, platform::FaultInjectingFileServices&)> make;
};

class UnreachableFileRun : public RunTest, public ::testing::WithParamInterface<UnreachableCase> {
 public:
  std::string Make(const std::string& name) { return MakeDatabase(name); }
};

TEST_P(UnreachableFileRun, CostsItsOwnRowAndTheNextFileIsMaintained) {
  const std::string first = GetParam().make(fixture_.Drive(), faults_);
  const std::string good = MakeDatabase("data\\good.mdb");
  List(first);
  List(good);
  BindData1();

  Run();

  std::vector<LogRow> goodRows;
  for (const LogRow& row : LogRows()) {
    EXPECT_NE(row.fileName, "No Data File") << row.action;
    if (row.fileName == good)
      goodRows.push_back(row);
  }
  ASSERT_EQ(goodRows.size(), 6u);
  for (const LogRow& row : goodRows)
    EXPECT_EQ(row.outcome, "Ok") << row.action;
  EXPECT_EQ(RowsIn(good), 300);
  for (const std::string& text : MessageTexts())
    EXPECT_EQ(text.find("Error:") != std::string::npos && text.find("While ") == std::string::npos,
              false)
        << "an unexpected error's second message: " << text;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreachableFileRun,
    ::testing::Values(
        UnreachableCase{"MissingFolder",
                        [](TempDrive&, platform::FaultInjectingFileServices&) {
                          return std::string("Q:\\nodir\\gone.mdb");
                        }},
        UnreachableCase{"UnmappedDrive",
                        [](TempDrive&, platform::FaultInjectingFileServices&) {
                          return std::string("K:\\data\\sales.mdb");
                        }},
        UnreachableCase{"PathThroughAFile",
                        [](TempDrive& drive, platform::FaultInjectingFileServices&) {
                          drive.WriteFile("data/plain.txt", "text");
                          return std::string("Q:\\data\\plain.txt\\sales.mdb");
                        }},
        UnreachableCase{"NamedPipe",
                        [](TempDrive& drive, platform::FaultInjectingFileServices&) {
                          drive.MakeDirectory("data");
                          ::mkfifo(drive.HostPath("data/pipe.mdb").c_str(), 0600);
                          return std::string("Q:\\data\\pipe.mdb");
                        }},
        UnreachableCase{"PermissionRefusedAtTheCopy",
                        [](TempDrive& drive, platform::FaultInjectingFileServices& faults) {
                          drive.WriteFile("data/locked.mdb", "");
                          faults.FailCall(FileOperation::kFileCopy, 1, EACCES);
                          return std::string("Q:\\data\\locked.mdb");
                        }},
        UnreachableCase{"ReadOnlyFilesystemAtTheCopy",
                        [](TempDrive& drive, platform::FaultInjectingFileServices& faults) {
                          drive.WriteFile("data/readonly.mdb", "");
                          faults.FailCall(FileOperation::kFileCopy, 1, EROFS);
                          return std::string("Q:\\data\\readonly.mdb");
                        }}),
    [](const auto& info) { return info.param.name; });

// The space rule counts the journals that the copy carries along: a small file with a large
// WAL needs three times both.
TEST_F(RunTest, TheSpaceRuleCountsTheJournalsTheCopyCarries) {
  const std::string name = MakeDatabase("data\\wal.mdb", 30);
  const auto length = static_cast<std::int32_t>(SizeOf(name));
  fixture_.Drive().WriteFile("data/wal.mdb-wal", std::string(1 << 20, '\0'));
  faults_.SetDiskSpaceFree(3 * length);
  List(name);
  BindData1();

  Run();

  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action, " ERROR: Not enough disk space");
  EXPECT_FALSE(Exists("Q:\\data\\wal.RVB"));
}

}  // namespace
}  // namespace quorrel::test
