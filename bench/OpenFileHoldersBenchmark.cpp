// The in-use check the repair makes before it touches a file: whether any other process holds
// a descriptor on it. Measured with many other processes (children of the benchmark, each
// holding a number of descriptors and waiting), for a file none of them holds: the check
// must then look at every process (the scan), or asks the kernel (by name). The children
// are stopped by their ids at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/FileIdentity.h"
#include "platform/engine/OpenFileHolders.h"

namespace {

namespace fs = std::filesystem;

// `processes` children, each with `descriptors` descriptors open on files of a temporary
// directory, and one more file that nobody holds.
class Crowd {
 public:
  Crowd(int processes, int descriptors) {
    std::string name = (fs::temp_directory_path() / "quorrel-holders-XXXXXX").string();
    root_ = ::mkdtemp(name.data());
    for (int i = 0; i < processes; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        for (int d = 0; d < descriptors; ++d) {
          const std::string file = (root_ / ("held" + std::to_string(d))).string();
          (void)::open(file.c_str(), O_RDWR | O_CREAT, 0600);
        }
        for (;;)
          ::pause();
      }
      children_.push_back(child);
    }
    const fs::path free = root_ / "free.db";
    ::close(::open(free.c_str(), O_RDWR | O_CREAT, 0600));
    free_ = *platform::FileIdentity::Of(free);
    ::usleep(200000);  // the children have opened their files
  }
  ~Crowd() {
    for (const pid_t child : children_)
      ::kill(child, SIGKILL);
    for (const pid_t child : children_)
      ::waitpid(child, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;

  const platform::FileIdentity& Free() const { return free_; }
  std::filesystem::path FreePath() const { return root_ / "free.db"; }
  std::filesystem::path HeldPath() const { return root_ / "held0"; }

 private:
  fs::path root_;
  std::vector<pid_t> children_;
  platform::FileIdentity free_;
};

void BM_InUseCheck(benchmark::State& state) {
  const Crowd crowd(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    if (platform::OpenFileHolders::OtherProcessHasOpen(crowd.Free()))
      state.SkipWithError("a file nobody holds was seen as held");
  }
}
BENCHMARK(BM_InUseCheck)
    ->ArgNames({"processes", "descriptors"})
    ->ArgsProduct({{0, 300}, {8, 64}})
    ->Unit(benchmark::kMicrosecond);

// The check as the repair makes it, with the file's name: for the file nobody holds (0) and
// for a file every child holds (1).
void BM_InUseCheckByName(benchmark::State& state) {
  const Crowd crowd(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const bool held = state.range(2) != 0;
  const std::filesystem::path file = held ? crowd.HeldPath() : crowd.FreePath();
  const platform::FileIdentity identity = *platform::FileIdentity::Of(file);
  for (auto _ : state) {
    if (platform::OpenFileHolders::OtherProcessHasOpen(file, identity) != held)
      state.SkipWithError("the check answered wrong");
  }
}
BENCHMARK(BM_InUseCheckByName)
    ->ArgNames({"processes", "descriptors", "held"})
    ->ArgsProduct({{0, 300}, {8, 64}, {0}})
    ->ArgsProduct({{300}, {8, 64}, {1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
