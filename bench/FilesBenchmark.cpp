// The copy of a large file through the file services (reflink, else copy_file_range, else
// reads and writes; synced) against a plain loop of reads and writes synced the same way.
// The file lies in a fresh directory under $TMPDIR (or /tmp), removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/DriveMap.h"
#include "platform/files/PosixFileServices.h"
#include "platform/files/UniqueFd.h"

namespace {

namespace fs = std::filesystem;

// 256 MiB, a whole multiple of the 1 MiB block that fills the source, so 256 writes end exactly on
// this size. The throughput figures count the same number per iteration.
constexpr std::int64_t kFileSize = 256LL * 1024 * 1024;

// A directory holding a source file of kFileSize bytes, for the whole run.
class LargeFile {
 public:
  LargeFile() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) {
      base = "/tmp";
    }
    // mkdtemp overwrites the six X's in place, so afterwards `name` holds the path of the
    // directory it made.
    std::string name = (base / "quorrel-bench-XXXXXX").native();
    if (::mkdtemp(name.data()) == nullptr) {
      throw std::runtime_error("no temporary directory");
    }
    directory_ = name;
    platform::UniqueFd out(::open(Source().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) {
      // The bytes run 0, 131, 11 and so on (2 * 131 = 262, less 251) and repeat after 251 steps.
      block[i] = static_cast<char>(i * 131 % 251);
    }
    for (std::int64_t written = 0; written < kFileSize;
         written += static_cast<std::int64_t>(block.size())) {
      // A short write counts as a failure too, since the loop adds a full block each time.
      if (::write(out.Get(), block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
        throw std::runtime_error("cannot write the source file");
      }
    }
    ::fsync(out.Get());
  }
  ~LargeFile() {
    std::error_code error;
    fs::remove_all(directory_, error);
  }

  const fs::path& Directory() const { return directory_; }
  fs::path Source() const { return directory_ / "source.bin"; }
  fs::path Destination() const { return directory_ / "copy.bin"; }

 private:
  fs::path directory_;
};

// Made on the first call and removed at normal program exit; both benchmarks share the one source
// file.
LargeFile& File() {
  static LargeFile file;
  return file;
}

void FileCopy(benchmark::State& state) {
  platform::DriveMap drives;
  // This first use of File() comes before the timed loop, so writing the source is not measured
  // here.
  drives.Map('B', File().Directory());
  platform::PosixFileServices services(drives);
  for (auto _ : state) {
    services.FileCopy("B:\\source.bin", "B:\\copy.bin");
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

// The argument is the buffer size: 4096 takes 65536 reads to copy the file, 64 KiB takes 4096.
void NaiveReadWrite(benchmark::State& state) {
  const std::size_t bufferSize = static_cast<std::size_t>(state.range(0));
  std::vector<char> buffer(bufferSize);
  for (auto _ : state) {
    platform::UniqueFd from(::open(File().Source().c_str(), O_RDONLY));
    platform::UniqueFd to(::open(File().Destination().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ssize_t got = 0;
    while ((got = ::read(from.Get(), buffer.data(), buffer.size())) > 0) {
      if (::write(to.Get(), buffer.data(), static_cast<std::size_t>(got)) != got) {
        // SkipWithError does not leave the loop by itself, hence the return.
        state.SkipWithError("write failed");
        return;
      }
    }
    ::fsync(to.Get());
    // Syncing the file covers its contents; syncing the directory covers the entry that names it.
    // Both lie inside the timed loop.
    platform::UniqueFd directory(::open(File().Directory().c_str(), O_RDONLY | O_DIRECTORY));
    ::fsync(directory.Get());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

// Real time is what counts, because waiting for the disk in a sync uses hardly any processor time.
BENCHMARK(FileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NaiveReadWrite)->Arg(4096)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
