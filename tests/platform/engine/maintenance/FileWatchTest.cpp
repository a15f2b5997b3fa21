// The watch for changes to a file, all watches sharing one inotify instance: each sees the
// changes to its own file and no other's, reads are no change, and a watch that cannot be
// set never answers "unchanged".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "platform/engine/FileWatch.h"
#include "tests/support/TempDrive.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

// Creates the file or empties an existing one, keeping the same inode. The temporary stream is
// destroyed at the end of the statement, which flushes and closes the file, so the change is
// complete when this returns.
void Write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

struct Happening {
  const char* label;
  std::function<void(const fs::path& watched, const fs::path& other)> happen;
  // The answer expected from `ChangeSeen()` on the watched file after `happen` has run.
  bool seen;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `Happening`. Failures then show the label instead of the raw bytes of the struct.
void PrintTo(const Happening& h, std::ostream* out) {
  *out << h.label;
}

class FileWatchTest : public ::testing::TestWithParam<Happening> {
 protected:
  TempDrive directory_;
};

TEST_P(FileWatchTest, SeesWhatChangesItsFileAndNothingElse) {
  const fs::path watched = directory_.Root() / "watched.mdb";
  const fs::path other = directory_.Root() / "other.mdb";
  // Both files are written before the watches start, so that these writes do not count as changes.
  Write(watched, "watched contents");
  Write(other, "other contents");
  // A watch on the other file beside it, in the same shared instance.
  const platform::FileWatch otherWatch = platform::FileWatch::Start(other);
  const platform::FileWatch watch = platform::FileWatch::Start(watched);
  // An invalid watch answers "changed", so without this check the cases that expect true could
  // pass with no watch set.
  ASSERT_TRUE(watch.Valid());
  ASSERT_TRUE(otherWatch.Valid());

  GetParam().happen(watched, other);

  EXPECT_EQ(watch.ChangeSeen(), GetParam().seen);
  // Asking again tells the same: asking consumes nothing of the watch's own.
  EXPECT_EQ(watch.ChangeSeen(), GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(
    Happenings, FileWatchTest,
    ::testing::Values(
        Happening{"nothing", [](const fs::path&, const fs::path&) {}, false},
        Happening{"a read through a descriptor of its own",
                  [](const fs::path& watched, const fs::path&) {
                    // The stream closes when the lambda returns, so the open, the read and the
                    // close all come before the question.
                    std::ifstream in(watched);
                    std::string text;
                    in >> text;
                  },
                  false},
        Happening{"a write to the other file",
                  [](const fs::path&, const fs::path& other) { Write(other, "x"); }, false},
        Happening{"a write in place",
                  [](const fs::path& watched, const fs::path&) {
                    // Opened without O_TRUNC: one byte turns "watched contents" into "Watched
                    // contents" and the size stays 16, so the size alone would not show this
                    // change.
                    const int fd = ::open(watched.c_str(), O_WRONLY);
                    ASSERT_GE(fd, 0);
                    ASSERT_EQ(::pwrite(fd, "W", 1, 0), 1);
                    ::close(fd);
                  },
                  true},
        Happening{"a truncation",
                  [](const fs::path& watched, const fs::path&) { fs::resize_file(watched, 3); },
                  true},
        Happening{"a change of permissions",
                  [](const fs::path& watched, const fs::path&) {
                    fs::permissions(watched, fs::perms::owner_read);
                  },
                  true},
        Happening{"renamed away",
                  [](const fs::path& watched, const fs::path&) {
                    // The contents and the inode stay as they were; only the name changes.
                    fs::rename(watched, watched.string() + ".old");
                  },
                  true},
        Happening{"removed", [](const fs::path& watched, const fs::path&) { fs::remove(watched); },
                  true}));

TEST(FileWatch, AFileWatchedTwiceOrNotThereIsNeverTakenForUnchanged) {
  TempDrive directory;
  const fs::path file = directory.Root() / "sales.mdb";
  Write(file, "contents");
  const platform::FileWatch first = platform::FileWatch::Start(file);
  ASSERT_TRUE(first.Valid());
  // One inotify instance gives the same descriptor for the same inode, so two watches on one file
  // could not be told apart by it. The second is refused while the first lives.
  const platform::FileWatch second = platform::FileWatch::Start(file);
  EXPECT_FALSE(second.Valid());
  EXPECT_TRUE(second.ChangeSeen());
  const platform::FileWatch missing = platform::FileWatch::Start(directory.Root() / "missing");
  EXPECT_FALSE(missing.Valid());
  EXPECT_TRUE(missing.ChangeSeen());
  // Asked last, to show that neither refused start disturbed the first watch.
  EXPECT_FALSE(first.ChangeSeen());
}

TEST(FileWatch, AWatchEndedLeavesTheNextOnTheSameFileUnchanged) {
  TempDrive directory;
  const fs::path file = directory.Root() / "sales.mdb";
  Write(file, "contents");
  {
    // The inner scope ends this watch before the next starts; while it lived, a second on the same
    // file would be invalid.
    const platform::FileWatch before = platform::FileWatch::Start(file);
    Write(file, "changed while the first watch was set");
    EXPECT_TRUE(before.ChangeSeen());
  }
  const platform::FileWatch after = platform::FileWatch::Start(file);
  ASSERT_TRUE(after.Valid());
  // The write seen by the ended watch must not carry over to this one.
  EXPECT_FALSE(after.ChangeSeen());
}

}  // namespace
}  // namespace quorrel::test
