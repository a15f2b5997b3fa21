// Files made to break the repair: every one of them is repaired and compacted, or refused,
// within a time limit, and what comes out is a sound database.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "tests/platform/engine/maintenance/HostileFileCheck.h"
#include "tests/platform/engine/maintenance/MaintenanceTestSupport.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

// Every file of the corpus: inputs that once hung or crashed the repair, kept as they were.
std::vector<fs::path> Corpus() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(QUORREL_FIXTURES) / "hostile")) {
    if (entry.is_regular_file())
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

using HostileFileTest = MaintenanceTest;

TEST_F(HostileFileTest, EveryFileOfTheCorpusEndsWithinItsLimitSoundOrRefused) {
  const std::vector<fs::path> corpus = Corpus();
  ASSERT_FALSE(corpus.empty());
  for (const fs::path& input : corpus) {
    SCOPED_TRACE(input.filename().string());
    const fs::path file = Host("hostile.mdb");
    fs::remove(file);
    fs::remove(Host("hostile.APB"));
    fs::copy_file(input, file);
    const fs::path copy = Host("hostile.copy");
    fs::remove(copy);
    fs::copy_file(input, copy);

    const ChildOutcome outcome = RunInChild(kHostileFileLimitSeconds, [&] {
      return RepairAndCompact(Engine(), Drive("hostile.mdb"), Drive("hostile.APB"));
    });
    ASSERT_TRUE(outcome.ended) << "ended by signal " << outcome.signal << " after "
                               << outcome.seconds << " s";
    const HostileVerdict verdict = Judge(outcome.output, file, Host("hostile.APB"), copy, {});
    EXPECT_TRUE(verdict.acceptable) << verdict.text;
  }
}

}  // namespace
}  // namespace quorrel::test
