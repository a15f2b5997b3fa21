// Compaction: destination paths reach the file system exactly as named; a compaction that
// fails leaves no destination behind and the source as it was.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>

#include "platform/core/ErrorNumber.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << text;
}

class DestinationNameTest : public MaintenanceTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(DestinationNameTest, IsTheFileThatGetsWritten) {
  const std::string name = GetParam();
  MakeSample(Host("sales.mdb"), SampleOptions{});

  Engine().CompactDatabase(Drive("sales.mdb"), Drive(name));

  EXPECT_EQ(Names(Root()), (std::set<std::string>{"Quorrel", "sales.mdb", name}));
  EXPECT_EQ(Contents(Host(name)), Contents(Host("sales.mdb")));
}

INSTANTIATE_TEST_SUITE_P(Names, DestinationNameTest,
                         ::testing::Values("sales.APB", "it's.APB", "say \"cheese\".APB",
                                           "x'); DROP TABLE items; --.APB", "file:sales.APB",
                                           "file:sales.APB?mode=memory", "sales %41%20.APB"));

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
};

// Test names and failure messages show the case by its label.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.label;
}

void Sample(const fs::path& root) {
  MakeSample(root / "sales.mdb", SampleOptions{});
}

class CompactionFailureTest : public MaintenanceTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CompactionFailureTest, LeavesNoDestinationAndTheSourceAsItWas) {
  const FailureCase& failure = GetParam();
  failure.prepare(Root());
  const std::set<std::string> namesBefore = Names(Root());
  std::map<std::string, std::string> bytesBefore;
  for (const std::string& name : namesBefore) {
    if (fs::is_regular_file(Root() / name))
      bytesBefore[name] = Bytes(Root() / name);
  }

  std::optional<FileSizeLimit> limit;
  if (failure.diskFull)
    limit.emplace(fs::file_size(Host(failure.source)) / 3);
  const int error =
      ErrorOf([&] { Engine().CompactDatabase(Drive(failure.source), Drive(failure.destination)); });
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

INSTANTIATE_TEST_SUITE_P(
    Tables, CompactionFailureTest,
    ::testing::Values(FailureCase{"destination_exists",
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
                      FailureCase{"destination_directory_missing", Sample, "sales.mdb",
                                  "missing\\sales.APB", platform::err::kPathNotFound},
                      FailureCase{"source_missing", [](const fs::path&) {}, "sales.mdb",
                                  "sales.APB", platform::err::kCouldNotFindFile},
                      FailureCase{"source_is_text",
                                  [](const fs::path& root) {
                                    Write(root / "sales.mdb", "no database here");
                                  },
                                  "sales.mdb", "sales.APB", platform::err::kUnrecognizedFormat},
                      FailureCase{"source_damaged",
                                  [](const fs::path& root) {
                                    Sample(root);
                                    const std::vector<Page> leaves =
                                        PagesOf(root / "sales.mdb", "items", "leaf");
                                    OverwritePages(root / "sales.mdb",
                                                   {leaves.at(leaves.size() / 2).number}, 4096);
                                  },
                                  "sales.mdb", "sales.APB", platform::err::kUnrecognizedFormat},
                      FailureCase{"disk_full", Sample, "sales.mdb", "sales.APB", 0, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

}  // namespace
}  // namespace quorrel::test
