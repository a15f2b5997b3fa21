// FileLen, FileCopy, Rename, Kill and Exists on a temporary drive: what each does, and the
// error number of each way it can fail, with nothing changed on disk by a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/ErrorNumber.h"
#include "platform/files/FileServices.h"
#include "platform/files/UniqueFd.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

using quorrel::test::Mode;
using quorrel::test::RaisedBy;
using quorrel::test::Snapshot;
using quorrel::test::TempDrive;

// The files every failure case starts from.
void MakeFiles(const TempDrive& drive) {
  // The lengths 5, 2 and 0 all differ, so a mixed-up file shows in its length as well as its
  // contents. Tests below rely on these names and sizes.
  drive.WriteFile("Data/a.mdb", "AAAAA");
  drive.WriteFile("Data/b.mdb", "BB");
  drive.WriteFile("empty.mdb", "");
  drive.MakeDirectory("Folder");
}

TEST(FileLen, IsTheLengthInBytes) {
  TempDrive drive;
  MakeFiles(drive);
  EXPECT_EQ(Files().FileLen("Q:\\Data\\a.mdb"), 5);
  // The drive letter, the slashes and the case of the names may all differ from what is on disk.
  EXPECT_EQ(Files().FileLen("q:/DATA/A.MDB"), 5);
  EXPECT_EQ(Files().FileLen("Q:\\empty.mdb"), 0);
}

// The length has to fit a signed 32-bit number: 2147483647 is returned, and one byte more raises
// kOverflow instead of wrapping to a negative length.
TEST(FileLen, UpToTheLargestSigned32BitNumberThenOverflow) {
  TempDrive drive;
  drive.WriteFile("big", "");
  ASSERT_EQ(::truncate(drive.HostPath("big").c_str(), 2147483647), 0);  // sparse
  EXPECT_EQ(Files().FileLen("Q:\\big"), 2147483647);
  ASSERT_EQ(::truncate(drive.HostPath("big").c_str(), 2147483648LL), 0);
  const auto error = RaisedBy([] { Files().FileLen("Q:\\big"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kOverflow);
}

// POSIX record locks belong to the process, and closing any descriptor of a file drops all its
// locks on that file. FileLen and Exists must therefore get their answers without opening it.
TEST(FileLen, DoesNotDropTheProcesssLocksOnTheFile) {
  TempDrive drive;
  drive.WriteFile("locked.mdb", "0123456789");
  UniqueFd holder(::open(drive.HostPath("locked.mdb").c_str(), O_RDWR));
  ASSERT_TRUE(holder.Valid());
  // A write lock on the first byte alone; l_start is zero from the initializer.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  ASSERT_EQ(::fcntl(holder.Get(), F_SETLK, &lock), 0);

  EXPECT_EQ(Files().FileLen("Q:\\locked.mdb"), 10);
  EXPECT_TRUE(Files().Exists("Q:\\LOCKED.mdb"));

  // Another process sees whether the lock is still held: POSIX would have dropped it had the
  // services opened and closed the file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A forked child does not inherit record locks, so the parent's lock counts as another
    // process's here, which a probe from the parent could not show.
    const int fd = ::open(drive.HostPath("locked.mdb").c_str(), O_RDWR);
    // F_GETLK sets l_type to F_UNLCK when the lock could be had, and otherwise describes the lock
    // in the way. The child exits with 0 when the lock is still held, and uses _exit so that it
    // does not run the parent's cleanup and delete the drive.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_len = 1;
    ::_exit(::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK ? 0 : 1);
  }
  int status = 0;
  // Waits while holder is still open, because closing it would drop the lock before the child had
  // looked.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lock was dropped";
}

struct ExistsCase {
  const char* path;
  bool exists;
};

// A missing folder, or a path that goes through a regular file, is answered with false and not
// with an error, although FileLen raises for both.
class Exists : public ::testing::TestWithParam<ExistsCase> {};

TEST_P(Exists, ByStat) {
  TempDrive drive;
  MakeFiles(drive);
  EXPECT_EQ(Files().Exists(GetParam().path), GetParam().exists) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Paths, Exists,
                         ::testing::Values(ExistsCase{"Q:\\Data\\a.mdb", true},
                                           ExistsCase{"Q:\\DATA\\A.Mdb", true},
                                           ExistsCase{"Q:\\Folder", true}, ExistsCase{"Q:\\", true},
                                           ExistsCase{"Q:\\Data\\c.mdb", false},
                                           ExistsCase{"Q:\\NoDir\\c.mdb", false},
                                           ExistsCase{"Q:\\Data\\a.mdb\\x", false}));

TEST(FileCopy, CopiesReplacingAnExistingDestination) {
  TempDrive drive;
  MakeFiles(drive);
  // Longer than the five bytes that replace it, so a copy that wrote over the start and left the
  // tail would be noticed. With a.mdb, b.mdb and new copy.mdb this makes the four entries counted
  // at the end.
  drive.WriteFile("Data/c.mdb", "a longer file that the copy replaces");
  Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\Data\\new copy.mdb");
  Files().FileCopy("q:\\data\\A.MDB", "Q:\\data\\C.MDB");  // names the existing c.mdb
  Files().FileCopy("Q:\\empty.mdb", "Q:\\Folder\\empty.mdb");
  EXPECT_EQ(drive.ReadFile("Data/new copy.mdb"), "AAAAA");
  EXPECT_EQ(drive.ReadFile("Data/c.mdb"), "AAAAA");
  // The existing spelling c.mdb is kept. A second file named C.MDB would leave two names that a
  // lookup ignoring case cannot tell apart.
  EXPECT_FALSE(std::filesystem::exists(drive.HostPath("Data/C.MDB")));
  EXPECT_EQ(drive.ReadFile("Folder/empty.mdb"), "");
  EXPECT_EQ(drive.ReadFile("Data/a.mdb"), "AAAAA");
  // No temporary file is left behind.
  EXPECT_EQ(Snapshot(drive.HostPath("Data")).size(), 4u);
}

// The parameter is the source's mode in octal. With 0400 the copy ends up read-only, yet its
// contents must have been written.
class FileCopyMode : public ::testing::TestWithParam<unsigned> {};

TEST_P(FileCopyMode, KeepsThePermissionBits) {
  TempDrive drive;
  drive.WriteFile("secret.mdb", "s");
  // The old destination gets mode 0666, which is none of the tested modes, so keeping its
  // permissions instead of taking the source's would fail.
  drive.WriteFile("old.mdb", "replaced");
  ::chmod(drive.HostPath("old.mdb").c_str(), 0666);
  ::chmod(drive.HostPath("secret.mdb").c_str(), GetParam());
  Files().FileCopy("Q:\\secret.mdb", "Q:\\copy.mdb");
  Files().FileCopy("Q:\\secret.mdb", "Q:\\old.mdb");
  EXPECT_EQ(Mode(drive.HostPath("copy.mdb")), GetParam());
  EXPECT_EQ(Mode(drive.HostPath("old.mdb")), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, FileCopyMode, ::testing::Values(0600u, 0640u, 0755u, 0400u));

TEST(FileCopy, ALargeFileArrivesWhole) {
  TempDrive drive;
  // 3 MiB and 17 bytes, so copying in blocks of a power of two ends with a short block.
  std::string contents(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) {
    // The pattern repeats after 251 bytes, which does not divide evenly into power-of-two blocks,
    // so a block that is repeated or out of place changes the contents. Byte 9, for example, is
    // 279 % 251 = 28.
    contents[i] = static_cast<char>(i * 31 % 251);
  }
  drive.WriteFile("large.mdb", contents);
  Files().FileCopy("Q:\\large.mdb", "Q:\\large copy.mdb");
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
  EXPECT_TRUE(drive.ReadFile("large copy.mdb") == contents);
}

TEST(Rename, MovesTheFile) {
  TempDrive drive;
  MakeFiles(drive);
  // The folder of the new name is matched without regard to case, so data means the existing Data.
  // The second rename also moves its file to another folder.
  Files().Rename("Q:\\Data\\a.mdb", "Q:\\data\\renamed.mdb");
  Files().Rename("Q:\\data\\B.MDB", "Q:\\Folder\\b moved.mdb");
  EXPECT_EQ(drive.ReadFile("Data/renamed.mdb"), "AAAAA");
  EXPECT_EQ(drive.ReadFile("Folder/b moved.mdb"), "BB");
  EXPECT_FALSE(std::filesystem::exists(drive.HostPath("Data/a.mdb")));
  EXPECT_FALSE(std::filesystem::exists(drive.HostPath("Data/b.mdb")));
}

// A lookup of the new name that ignores case finds the source itself. That must not count as an
// existing file here, although renaming to exactly the same spelling is refused, as the OntoItself
// case shows.
TEST(Rename, ToAnotherSpellingOfItsOwnName) {
  TempDrive drive;
  drive.WriteFile("sales.mdb", "S");
  Files().Rename("Q:\\sales.mdb", "Q:\\SALES.MDB");
  EXPECT_EQ(drive.ReadFile("SALES.MDB"), "S");
  EXPECT_FALSE(std::filesystem::exists(drive.HostPath("sales.mdb")));
}

TEST(Kill, DeletesTheFile) {
  TempDrive drive;
  MakeFiles(drive);
  Files().Kill("Q:\\DATA\\A.MDB");
  EXPECT_FALSE(std::filesystem::exists(drive.HostPath("Data/a.mdb")));
  EXPECT_TRUE(std::filesystem::exists(drive.HostPath("Data/b.mdb")));
}

// A failing call: its error number, and the tree exactly as it was.
struct FailureCase {
  // Becomes the end of the test's name through CaseName, so it has to be letters and digits and
  // unique within its group.
  const char* name;
  // Captures nothing, because the drive is made later, inside the test; the paths therefore name
  // Q: directly.
  std::function<void()> call;
  std::int32_t number;
};

// The groups below share this one test, so a new way to fail needs just another row.
class FailingCall : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailingCall, RaisesItsNumberNamingThePathAndChangesNothing) {
  TempDrive drive;
  MakeFiles(drive);
  // Taken after the files are made, so that any later difference comes from the failing call.
  const auto before = Snapshot(drive.Root());
  const auto error = RaisedBy(GetParam().call);
  ASSERT_TRUE(error.has_value()) << GetParam().name;
  EXPECT_EQ(error->Number(), GetParam().number) << error->Description();
  // A colon and backslash show that the message gives the path in its drive form, not just a host
  // path.
  EXPECT_NE(error->Description().find(":\\"), std::string::npos)
      << "names no drive path: " << error->Description();
  EXPECT_EQ(Snapshot(drive.Root()), before);
}

std::string CaseName(const ::testing::TestParamInfo<FailureCase>& info) {
  return info.param.name;
}

// A missing file or folder is kFileNotFound. A path through a regular file, a directory in place
// of a file and a drive that is not mapped are all kPathFileAccess.
INSTANTIATE_TEST_SUITE_P(
    FileLen, FailingCall,
    ::testing::Values(
        FailureCase{"Missing", [] { Files().FileLen("Q:\\Data\\none.mdb"); }, err::kFileNotFound},
        FailureCase{"MissingDirectory", [] { Files().FileLen("Q:\\NoDir\\a.mdb"); },
                    err::kFileNotFound},
        FailureCase{"ThroughAFile", [] { Files().FileLen("Q:\\Data\\a.mdb\\x"); },
                    err::kPathFileAccess},
        FailureCase{"Directory", [] { Files().FileLen("Q:\\Folder"); }, err::kPathFileAccess},
        FailureCase{"UnmappedDrive", [] { Files().FileLen("K:\\a.mdb"); }, err::kPathFileAccess}),
    CaseName);

// The source and the destination are both checked. In DestinationIsTheSource the two spellings
// differ but name one file, and the copy must be refused before anything is replaced.
INSTANTIATE_TEST_SUITE_P(
    FileCopy, FailingCall,
    ::testing::Values(
        FailureCase{"MissingSource", [] { Files().FileCopy("Q:\\Data\\x.mdb", "Q:\\y.mdb"); },
                    err::kFileNotFound},
        FailureCase{"MissingSourceDirectory",
                    [] { Files().FileCopy("Q:\\NoDir\\a.mdb", "Q:\\y.mdb"); }, err::kFileNotFound},
        FailureCase{"SourceIsADirectory", [] { Files().FileCopy("Q:\\Folder", "Q:\\y.mdb"); },
                    err::kPathFileAccess},
        FailureCase{"MissingDestinationDirectory",
                    [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\NoDir\\a.mdb"); },
                    err::kFileNotFound},
        FailureCase{"DestinationThroughAFile",
                    [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\Data\\b.mdb\\a.mdb"); },
                    err::kPathFileAccess},
        FailureCase{"DestinationIsADirectory",
                    [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\Folder"); },
                    err::kPathFileAccess},
        FailureCase{"DestinationIsTheSource",
                    [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\DATA\\A.MDB"); },
                    err::kPathFileAccess},
        FailureCase{"DestinationIsADriveRoot", [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\"); },
                    err::kPathFileAccess},
        FailureCase{"UnmappedDestinationDrive",
                    [] { Files().FileCopy("Q:\\Data\\a.mdb", "K:\\a.mdb"); },
                    err::kPathFileAccess}),
    CaseName);

// Anything already under the new name is kFileAlreadyExists, whether it is a file, a directory or
// the source itself, and the match ignores case: folder finds Folder.
INSTANTIATE_TEST_SUITE_P(
    Rename, FailingCall,
    ::testing::Values(
        FailureCase{"OntoAnExistingFile",
                    [] { Files().Rename("Q:\\Data\\a.mdb", "Q:\\Data\\b.mdb"); },
                    err::kFileAlreadyExists},
        FailureCase{"OntoAnotherSpellingOfAnExistingFile",
                    [] { Files().Rename("Q:\\Data\\a.mdb", "Q:\\DATA\\B.MDB"); },
                    err::kFileAlreadyExists},
        FailureCase{"OntoAnExistingDirectory",
                    [] { Files().Rename("Q:\\Data\\a.mdb", "Q:\\folder"); },
                    err::kFileAlreadyExists},
        FailureCase{"OntoItself", [] { Files().Rename("Q:\\Data\\a.mdb", "Q:\\Data\\a.mdb"); },
                    err::kFileAlreadyExists},
        FailureCase{"Missing", [] { Files().Rename("Q:\\Data\\x.mdb", "Q:\\Data\\y.mdb"); },
                    err::kFileNotFound},
        FailureCase{"MissingDirectory",
                    [] { Files().Rename("Q:\\NoDir\\a.mdb", "Q:\\Data\\y.mdb"); },
                    err::kFileNotFound},
        FailureCase{"MissingDestinationDirectory",
                    [] { Files().Rename("Q:\\Data\\a.mdb", "Q:\\NoDir\\y.mdb"); },
                    err::kFileNotFound},
        FailureCase{"DestinationThroughAFile",
                    [] { Files().Rename("Q:\\Data\\a.mdb", "Q:\\Data\\b.mdb\\y.mdb"); },
                    err::kPathFileAccess},
        FailureCase{"UnmappedDestinationDrive",
                    [] { Files().Rename("Q:\\Data\\a.mdb", "K:\\a.mdb"); }, err::kPathFileAccess}),
    CaseName);

// Kill deletes files alone, so a directory is refused with an access error and stays.
INSTANTIATE_TEST_SUITE_P(
    Kill, FailingCall,
    ::testing::Values(
        FailureCase{"Missing", [] { Files().Kill("Q:\\Data\\x.mdb"); }, err::kFileNotFound},
        FailureCase{"MissingDirectory", [] { Files().Kill("Q:\\NoDir\\a.mdb"); },
                    err::kFileNotFound},
        FailureCase{"ThroughAFile", [] { Files().Kill("Q:\\Data\\a.mdb\\x"); },
                    err::kPathFileAccess},
        FailureCase{"Directory", [] { Files().Kill("Q:\\Folder"); }, err::kPathFileAccess},
        FailureCase{"UnmappedDrive", [] { Files().Kill("K:\\Data\\a.mdb"); },
                    err::kPathFileAccess}),
    CaseName);

TEST(FailingCall, AnEmptyPathIsABadFileName) {
  TempDrive drive;
  MakeFiles(drive);
  const auto before = Snapshot(drive.Root());
  // Exists is in the list too: it answers false for a missing name but raises for an empty one. An
  // empty path on either side of a copy or rename is refused.
  for (const auto& call : std::initializer_list<std::function<void()>>{
           [] { Files().FileLen(""); }, [] { Files().FileCopy("", "Q:\\y.mdb"); },
           [] { Files().FileCopy("Q:\\Data\\a.mdb", ""); }, [] { Files().Rename("", "Q:\\y"); },
           [] { Files().Rename("Q:\\Data\\a.mdb", ""); }, [] { Files().Kill(""); },
           [] { Files().Exists(""); }, [] { Files().ChDir(""); }}) {
    const auto error = RaisedBy(call);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Number(), err::kBadFileName);
  }
  EXPECT_EQ(Snapshot(drive.Root()), before);
}

// Makes a directory read-only for the test's life. Permission bits do not stop root, so as
// root the directory is made immutable instead (which stops root too), where the filesystem
// and the process's capabilities allow it.
class ReadOnlyDirectory {
 public:
  // Whether it worked is told by Usable, not by an exception, so a test can skip itself where
  // neither way is available.
  explicit ReadOnlyDirectory(const std::filesystem::path& directory) : directory_(directory) {
    if (::geteuid() != 0) {
      usable_ = ::chmod(directory.c_str(), 0555) == 0;
      return;
    }
    // The immutable flag is set through an open descriptor, which is kept so that the destructor
    // can clear the flag again.
    fd_ = UniqueFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY));
    int flags = 0;
    // Leaves usable_ false with the directory unchanged, so the destructor has nothing to undo.
    if (!fd_.Valid() || ::ioctl(fd_.Get(), FS_IOC_GETFLAGS, &flags) != 0) {
      return;
    }
    // Added to the flags just read, so that the directory's other flags are kept.
    flags |= FS_IMMUTABLE_FL;
    usable_ = ::ioctl(fd_.Get(), FS_IOC_SETFLAGS, &flags) == 0;
  }
  // Must run before the drive is removed, since entries in a locked directory cannot be deleted. A
  // test gets that order by declaring this object after its TempDrive.
  ~ReadOnlyDirectory() {
    if (!usable_) {
      return;
    }
    // A valid descriptor means the immutable flag was used, because the chmod way never opens one.
    if (fd_.Valid()) {
      int flags = 0;
      if (::ioctl(fd_.Get(), FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd_.Get(), FS_IOC_SETFLAGS, &flags);
      }
    } else {
      ::chmod(directory_.c_str(), 0755);
    }
  }
  bool Usable() const { return usable_; }

 private:
  std::filesystem::path directory_;
  UniqueFd fd_;
  // True once the directory has really been made read-only; until then the destructor does
  // nothing.
  bool usable_ = false;
};

struct ReadOnlyCase {
  const char* name;
  std::function<void()> call;
};

class InAReadOnlyDirectory : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(InAReadOnlyDirectory, RefusedAsAnAccessErrorAndNothingChanged) {
  TempDrive drive;
  MakeFiles(drive);
  // Written before the directory is locked, as this could not be done afterwards. The -wal file
  // gives RenameOutOf and Kill a second file that must stay as well.
  drive.WriteFile("Locked/inside.mdb", "I");
  drive.WriteFile("Locked/inside.mdb-wal", "W");
  const auto before = Snapshot(drive.Root());
  ReadOnlyDirectory readOnly(drive.HostPath("Locked"));
  // Has to come before the call: in a directory that is still writable the operation would succeed
  // and the test would fail for no fault of the services.
  if (!readOnly.Usable()) {
    GTEST_SKIP() << "running as root without a way to make a directory read-only for root "
                    "(no immutable flag on this filesystem or no CAP_LINUX_IMMUTABLE)";
  }
  const auto error = RaisedBy(GetParam().call);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kPathFileAccess) << error->Description();
  EXPECT_EQ(Snapshot(drive.Root()), before);
}

// Adding, replacing and removing a name all need write access to the directory. RenameOutOf
// therefore fails although its destination folder is writable.
INSTANTIATE_TEST_SUITE_P(
    Calls, InAReadOnlyDirectory,
    ::testing::Values(
        ReadOnlyCase{"CopyInto", [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\Locked\\a.mdb"); }},
        ReadOnlyCase{"CopyOver",
                     [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\Locked\\inside.mdb"); }},
        ReadOnlyCase{"RenameInto", [] { Files().Rename("Q:\\Data\\a.mdb", "Q:\\Locked\\a.mdb"); }},
        ReadOnlyCase{"RenameOutOf",
                     [] { Files().Rename("Q:\\Locked\\inside.mdb", "Q:\\Data\\inside.mdb"); }},
        ReadOnlyCase{"Kill", [] { Files().Kill("Q:\\Locked\\inside.mdb"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Limits the size of any file this process writes (the way a nearly full disk stops a copy
// part way), for the test's life.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // A write past the limit normally raises SIGXFSZ, which ends the process. When the signal is
    // ignored, the write fails with EFBIG and the copy can report it.
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    // Starts from the old limits and lowers the soft one alone. A lowered hard limit could not be
    // raised again without privilege.
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the old signal handler returns; in the other order, a large write
  // in between could end the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  sighandler_t previousHandler_;
};

TEST(FileCopy, ACopyThatRunsOutOfRoomIsDiskFullAndLeavesNoPartialFile) {
  TempDrive drive;
  // Four times the 64 KiB limit, so the copy begins normally and is stopped part way. The file is
  // written before the limit is set, since the limit holds for this process's own writes too.
  drive.WriteFile("big.mdb", std::string(256 * 1024, 'x'));
  drive.WriteFile("old.mdb", "the destination before");
  const auto before = Snapshot(drive.Root());
  // Kept outside the block so that the limit is gone before the checks run and the tree is read.
  std::optional<Error> error;
  {
    FileSizeLimit limit(64 * 1024);
    error = RaisedBy([] { Files().FileCopy("Q:\\big.mdb", "Q:\\old.mdb"); });
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kDiskFull) << error->Description();
  // The message names the destination, which is the file that ran out of room.
  EXPECT_NE(error->Description().find("Q:\\old.mdb"), std::string::npos) << error->Description();
  // The old destination keeps its contents, so the new data cannot have been written straight over
  // it.
  EXPECT_EQ(Snapshot(drive.Root()), before);
}

}  // namespace
}  // namespace platform
