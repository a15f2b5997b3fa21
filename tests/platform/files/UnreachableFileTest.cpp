// The two numbers a maintenance run tells apart, on real files: a name that does not exist,
// whether its file or a folder on the way is missing, is 53; a name that cannot be reached (a
// path through a file, an unmapped drive letter, a refused permission, a read-only filesystem,
// a name that is not a regular file) is 75, with a description that says which. Each call runs
// in a child process with a time limit, so that a call that blocks (on a named pipe nobody
// writes, say) fails the test instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/core/ErrorNumber.h"
#include "platform/files/FileServices.h"
#include "platform/files/HostFaults.h"
#include "platform/files/UniqueFd.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using quorrel::test::Snapshot;
using quorrel::test::TempDrive;

// What a call ended with: the error's number and description, "ok", "blocked" when it did not
// end within its limit, or "skip: ..." when the child could not set up what the case needs.
struct Outcome {
  // The child's whole message, also when it was an error, so that a failed check can print it.
  std::string text;
  // Stays 0 unless the child reported an Error, so 0 covers "ok", "blocked", a skip and a failed
  // setup alike.
  std::int32_t number = 0;
  std::string description;
};

// Runs `body` in a child process and passes back what it raised. The child is killed after
// five seconds.
Outcome InChild(
    const std::function<void()>& body,
    const std::function<std::string()>& prepare = [] { return std::string(); }) {
  // The result travels through this pipe, because an exception or a variable set in the child does
  // not reach the parent's memory.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    return Outcome{"pipe failed", 0, ""};
  }
  // Owns the descriptor from here on, so that each early return closes it.
  UniqueFd readEnd(pipeFds[0]);
  UniqueFd writeEnd(pipeFds[1]);
  const pid_t child = ::fork();
  if (child < 0) {
    return Outcome{"fork failed", 0, ""};
  }
  if (child == 0) {
    readEnd.Close();
    // Runs in the child, so that what it changes, such as dropped capabilities, does not touch the
    // test process. A non-empty answer is sent back in place of running the body.
    std::string message = prepare();
    if (message.empty()) {
      try {
        body();
        message = "ok";
      } catch (const Error& error) {
        // Number and description are joined by a bar, which the parent splits again.
        message = std::to_string(error.Number()) + "|" + error.Description();
      } catch (...) {
        message = "another exception";
      }
    }
    // Sent in one write that has to fit the pipe's buffer, as the parent reads after the child has
    // ended. The child then leaves by _exit, so that no destructors or exit handlers inherited
    // from the test process run a second time in it.
    const ssize_t written = ::write(writeEnd.Get(), message.data(), message.size());
    ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  // The parent's copy of the write end must be closed before the reading below: while a writer is
  // open, read waits for more instead of reporting the end.
  writeEnd.Close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // With WNOHANG, waitpid answers 0 while the child still runs, so the loop can watch the deadline
  // between short sleeps.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    // A child past its limit is killed and then waited for, which keeps it from staying behind as
    // a zombie.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return Outcome{"blocked", 0, ""};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string message;
  char buffer[4096];
  ssize_t got = 0;
  // The child's end is closed by its exit, so read returns 0 once the message has been taken
  // whole.
  while ((got = ::read(readEnd.Get(), buffer, sizeof buffer)) > 0) {
    message.append(buffer, static_cast<std::size_t>(got));
  }
  Outcome outcome{message, 0, ""};
  // Splits at the first bar, so later ones stay in the description: "53|Q:\\a.mdb" gives 53 and
  // "Q:\\a.mdb".
  const std::size_t bar = message.find('|');
  // A skip text is left whole even if it holds a bar, since stoi would throw on it. The rfind from
  // position 0 tests for the prefix.
  if (bar != std::string::npos && message.rfind("skip", 0) != 0) {
    outcome.number = std::stoi(message.substr(0, bar));
    outcome.description = message.substr(bar + 1);
  }
  return outcome;
}

// A name of 250 characters: one the filesystem takes, but whose "-journal" (258) it does not.
std::string LongName(char letter) {
  // 246 letters and the four of ".mdb" make 250, and "-journal" adds eight; the usual limit of 255
  // bytes for a name lies between the two.
  return std::string(246, letter) + ".mdb";
}

std::string LongDrivePath(char letter) {
  return "Q:\\Data\\" + LongName(letter);
}

// The files every case starts from: two databases, a folder, and in "Data" a named pipe that
// nobody writes, a socket, and a database whose journal is a named pipe.
void MakeFiles(const TempDrive& drive) {
  drive.WriteFile("Data/a.mdb", "AAAAA");
  drive.WriteFile("Data/b.mdb", "BB");
  drive.WriteFile("Data/piped.mdb", "P");
  drive.WriteFile("Data/" + LongName('x'), "L");
  drive.MakeDirectory("Folder");
  // A failed ASSERT in this helper returns from the helper alone; the calling test is marked as
  // failed but goes on.
  ASSERT_EQ(::mkfifo(drive.HostPath("Data/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(drive.HostPath("Data/piped.mdb-journal").c_str(), 0600), 0);
  const std::string socketPath = drive.HostPath("Data/socket").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array, so the path must leave room for its closing zero, which the
  // copy below includes.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding creates the socket's name on disk, and the name stays after this descriptor is closed
  // at the end of the function.
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_TRUE(socket.Valid());
  ASSERT_EQ(::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

struct ReachCase {
  const char* name;
  // Runs in the child; it is expected to throw an Error.
  std::function<void()> call;
  std::int32_t number;
  // A part of the description that says what is wrong.
  std::string says;
};

class Unreachable : public ::testing::TestWithParam<ReachCase> {};

TEST_P(Unreachable, RaisesItsNumberSaysWhyAndChangesNothing) {
  TempDrive drive;
  MakeFiles(drive);
  // Taken before the call and compared after it, so that a refused call which left a partial copy
  // or moved a file fails the test.
  const auto before = Snapshot(drive.Root());
  // The fork copies the test's memory, so the child sees the drive that was mapped here.
  const Outcome outcome = InChild(GetParam().call);
  // A 0 means that no Error came back, and the text then tells whether the call succeeded, blocked
  // or threw something else.
  ASSERT_NE(outcome.number, 0) << outcome.text;
  EXPECT_EQ(outcome.number, GetParam().number) << outcome.description;
  EXPECT_NE(outcome.description.find(GetParam().says), std::string::npos) << outcome.description;
  EXPECT_EQ(Snapshot(drive.Root()), before);
}

// Shared by the suites of this fixture; GoogleTest accepts only letters, digits and underscores in
// these names.
std::string CaseName(const ::testing::TestParamInfo<ReachCase>& info) {
  return info.param.name;
}

// The description names the topmost missing folder: for NoDir\\Sub\\a.mdb it is Q:\\NoDir and not
// the Sub below it. Copy and rename are tried with the gap on either side, and a missing
// destination folder gives the same number as a missing source.
INSTANTIATE_TEST_SUITE_P(
    MissingFolders, Unreachable,
    ::testing::Values(
        ReachCase{"FileLen", [] { Files().FileLen("Q:\\NoDir\\Sub\\a.mdb"); }, err::kFileNotFound,
                  "Q:\\NoDir\\Sub\\a.mdb (the folder Q:\\NoDir is missing)"},
        ReachCase{"FileLenWithJournals", [] { Files().FileLenWithJournals("Q:\\NoDir\\a.mdb"); },
                  err::kFileNotFound, "(the folder Q:\\NoDir is missing)"},
        ReachCase{"CopySource", [] { Files().FileCopy("Q:\\NoDir\\a.mdb", "Q:\\Data\\c.mdb"); },
                  err::kFileNotFound, "(the folder Q:\\NoDir is missing)"},
        ReachCase{"CopyDestination",
                  [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\Data\\NoDir\\c.mdb"); },
                  err::kFileNotFound, "(the folder Q:\\Data\\NoDir is missing)"},
        ReachCase{"RenameSource", [] { Files().Rename("Q:\\NoDir\\a.mdb", "Q:\\Data\\c.mdb"); },
                  err::kFileNotFound, "(the folder Q:\\NoDir is missing)"},
        ReachCase{"RenameDestination",
                  [] { Files().Rename("Q:\\Data\\a.mdb", "Q:\\NoDir\\c.mdb"); }, err::kFileNotFound,
                  "(the folder Q:\\NoDir is missing)"},
        ReachCase{"Kill", [] { Files().Kill("Q:\\NoDir\\a.mdb"); }, err::kFileNotFound,
                  "(the folder Q:\\NoDir is missing)"}),
    CaseName);

// A file stands where a folder is needed, so the number is 75 and not 53, although the full name
// does not exist either. The description names the file in the way, even when two more parts
// follow it as in a.mdb\\x\\y.
INSTANTIATE_TEST_SUITE_P(
    PathsThroughAFile, Unreachable,
    ::testing::Values(
        ReachCase{"FileLen", [] { Files().FileLen("Q:\\Data\\a.mdb\\x\\y"); }, err::kPathFileAccess,
                  "(Q:\\Data\\a.mdb is a file, not a folder)"},
        ReachCase{"CopyDestination",
                  [] { Files().FileCopy("Q:\\Data\\b.mdb", "Q:\\Data\\a.mdb\\c.mdb"); },
                  err::kPathFileAccess, "(Q:\\Data\\a.mdb is a file, not a folder)"},
        ReachCase{"Rename", [] { Files().Rename("Q:\\Data\\a.mdb\\x", "Q:\\Data\\c.mdb"); },
                  err::kPathFileAccess, "(Q:\\Data\\a.mdb is a file, not a folder)"},
        ReachCase{"Kill", [] { Files().Kill("Q:\\Data\\a.mdb\\x"); }, err::kPathFileAccess,
                  "(Q:\\Data\\a.mdb is a file, not a folder)"}),
    CaseName);

// K is a letter the test drive does not map. The message repeats the letter as the caller wrote
// it, so "k:" stays small.
INSTANTIATE_TEST_SUITE_P(
    UnmappedLetters, Unreachable,
    ::testing::Values(ReachCase{"FileLen", [] { Files().FileLen("K:\\a.mdb"); },
                                err::kPathFileAccess, "K:\\a.mdb (drive K: is not mapped)"},
                      ReachCase{"CopyDestination",
                                [] { Files().FileCopy("Q:\\Data\\a.mdb", "k:\\a.mdb"); },
                                err::kPathFileAccess, "(drive k: is not mapped)"},
                      ReachCase{"Rename", [] { Files().Rename("K:\\a.mdb", "Q:\\c.mdb"); },
                                err::kPathFileAccess, "(drive K: is not mapped)"},
                      ReachCase{"Kill", [] { Files().Kill("K:\\a.mdb"); }, err::kPathFileAccess,
                                "(drive K: is not mapped)"}),
    CaseName);

// Nothing here may block: the pipe has no writer, and opening it for reading would wait for
// one for ever.
INSTANTIATE_TEST_SUITE_P(
    NotRegularFiles, Unreachable,
    ::testing::Values(
        ReachCase{"FileLenOfAPipe", [] { Files().FileLen("Q:\\Data\\pipe"); }, err::kPathFileAccess,
                  "Q:\\Data\\pipe is a named pipe, not a file"},
        ReachCase{"CopyOfAPipe", [] { Files().FileCopy("Q:\\Data\\pipe", "Q:\\Data\\c.mdb"); },
                  err::kPathFileAccess, "Q:\\Data\\pipe is a named pipe, not a file"},
        ReachCase{"CopyOfAFileWhoseJournalIsAPipe",
                  [] { Files().FileCopy("Q:\\Data\\piped.mdb", "Q:\\Data\\c.mdb"); },
                  err::kPathFileAccess, "Q:\\Data\\piped.mdb-journal is a named pipe, not a file"},
        ReachCase{"LengthWithAJournalThatIsAPipe",
                  [] { Files().FileLenWithJournals("Q:\\Data\\piped.mdb"); }, err::kPathFileAccess,
                  "Q:\\Data\\piped.mdb-journal is a named pipe, not a file"},
        ReachCase{"FileLenOfASocket", [] { Files().FileLen("Q:\\Data\\socket"); },
                  err::kPathFileAccess, "Q:\\Data\\socket is a socket, not a file"},
        ReachCase{"CopyOfASocket", [] { Files().FileCopy("Q:\\Data\\socket", "Q:\\Data\\c.mdb"); },
                  err::kPathFileAccess, "is a socket, not a file"},
        ReachCase{"FileLenOfADevice", [] { Files().FileLen("Z:\\dev\\zero"); },
                  err::kPathFileAccess, "Z:\\dev\\zero is a device, not a file"},
        ReachCase{"CopyOfADevice", [] { Files().FileCopy("Z:\\dev\\zero", "Q:\\Data\\c.mdb"); },
                  err::kPathFileAccess, "Z:\\dev\\zero is a device, not a file"},
        ReachCase{"FileLenOfADirectory", [] { Files().FileLen("Q:\\Folder"); },
                  err::kPathFileAccess, "Q:\\Folder is a directory, not a file"},
        ReachCase{"CopyOfADirectory", [] { Files().FileCopy("Q:\\Folder", "Q:\\Data\\c.mdb"); },
                  err::kPathFileAccess, "Q:\\Folder is a directory, not a file"}),
    CaseName);

// MakeFiles creates the long name of x but not that of y, which serves as a destination. Each
// service that has to deal with a journal refuses such a name before it changes anything, whether
// the name is the source or the target.
INSTANTIATE_TEST_SUITE_P(
    NamesTooLongForAJournal, Unreachable,
    ::testing::Values(
        ReachCase{"LengthWithJournals", [] { Files().FileLenWithJournals(LongDrivePath('x')); },
                  err::kPathFileAccess, "too long to form the name of its journal"},
        ReachCase{"CopyFrom", [] { Files().FileCopy(LongDrivePath('x'), "Q:\\Data\\c.mdb"); },
                  err::kPathFileAccess, LongDrivePath('x') + " (the name is too long"},
        ReachCase{"CopyTo", [] { Files().FileCopy("Q:\\Data\\a.mdb", LongDrivePath('y')); },
                  err::kPathFileAccess, LongDrivePath('y') + " (the name is too long"},
        ReachCase{"RenameFrom", [] { Files().Rename(LongDrivePath('x'), "Q:\\Data\\c.mdb"); },
                  err::kPathFileAccess, "too long to form the name of its journal"},
        ReachCase{"RenameTo", [] { Files().Rename("Q:\\Data\\a.mdb", LongDrivePath('y')); },
                  err::kPathFileAccess, "too long to form the name of its journal"},
        ReachCase{"Kill", [] { Files().Kill(LongDrivePath('x')); }, err::kPathFileAccess,
                  "too long to form the name of its journal"}),
    CaseName);

// FileLen by itself needs no journal name, so the same file that the cases above refuse answers
// with its one byte.
TEST(NameTooLongForAJournal, HasALengthAllTheSame) {
  TempDrive drive;
  drive.WriteFile("Data/" + LongName('x'), "L");
  EXPECT_EQ(Files().FileLen(LongDrivePath('x')), 1);
}

// Drops the capabilities that let root pass permission bits (or does nothing for another
// user), so that a 0555 folder refuses its owner as it refuses everybody else. Answers an
// empty text, or why the child cannot test permissions.
std::string WithoutOverrides() {
  // Root passes permission checks through capabilities, so they have to go before a 0555 folder
  // can refuse it.
  if (::geteuid() == 0) {
    // Process id 0 addresses the caller itself, here the child.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 spreads each capability set over two 32-bit words, hence an array.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // Reads the present sets first, so that the bits not cleared below are written back unchanged.
    if (::syscall(SYS_capget, &header, data) != 0) {
      return "skip: capget failed";
    }
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      // The number divided by 32 picks the word and the remainder picks the bit: CAP_DAC_OVERRIDE
      // is 1, so it is bit 1 of word 0, the mask 0x2.
      const unsigned bit = 1u << (capability % 32);
      data[capability / 32].effective &= ~bit;
      // Cleared here as well as in the effective set, as a permitted capability could be made
      // effective again.
      data[capability / 32].permitted &= ~bit;
      data[capability / 32].inheritable &= ~bit;
    }
    // Nothing has changed until this call succeeds; a refusal becomes a skip and not a failure.
    if (::syscall(SYS_capset, &header, data) != 0) {
      return std::string("skip: capset failed (") + std::strerror(errno) + ")";
    }
  }
  return "";
}

struct PermissionCase {
  const char* name;
  std::function<void()> call;
};

class RefusedPermission : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(RefusedPermission, IsAnAccessErrorThatSaysSoAndChangesNothing) {
  TempDrive drive;
  drive.WriteFile("Data/a.mdb", "AAAAA");
  // The files inside go in before their folders are locked; afterwards an ordinary user could not
  // create them.
  drive.WriteFile("Locked/inside.mdb", "I");
  drive.WriteFile("Hidden/inside.mdb", "H");
  drive.WriteFile("Data/unreadable.mdb", "U");
  ASSERT_EQ(::chmod(drive.HostPath("Data/unreadable.mdb").c_str(), 0), 0);
  ASSERT_EQ(::chmod(drive.HostPath("Locked").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(drive.HostPath("Hidden").c_str(), 0), 0);
  // Taken with the refusing modes in place, so the later snapshot has to be taken under the same
  // modes.
  const auto before = Snapshot(drive.Root());
  const Outcome outcome = InChild(GetParam().call, [&drive] {
    std::string reason = WithoutOverrides();
    // Checks that the bits really bind this process; where the folder is still writable, the case
    // could prove nothing and is skipped.
    if (reason.empty() && ::access(drive.HostPath("Locked").c_str(), W_OK) == 0) {
      reason = "skip: the folder's permission bits do not refuse this process";
    }
    return reason;
  });
  ::chmod(drive.HostPath("Locked").c_str(), 0755);
  ::chmod(drive.HostPath("Hidden").c_str(), 0755);
  // The folders have been opened again by now, so that leaving early, by this skip or by a failed
  // ASSERT below, leaves folders their owner can empty.
  if (outcome.text.rfind("skip", 0) == 0) {
    GTEST_SKIP() << outcome.text;
  }
  ASSERT_NE(outcome.number, 0) << outcome.text;
  EXPECT_EQ(outcome.number, err::kPathFileAccess) << outcome.description;
  EXPECT_NE(outcome.description.find("(Permission denied)"), std::string::npos)
      << outcome.description;
  ::chmod(drive.HostPath("Locked").c_str(), 0555);
  ::chmod(drive.HostPath("Hidden").c_str(), 0);
  // The two modes were put back just before, to match the first snapshot, and are opened once more
  // afterwards for the clean-up.
  EXPECT_EQ(Snapshot(drive.Root()), before);
  ::chmod(drive.HostPath("Locked").c_str(), 0755);
  ::chmod(drive.HostPath("Hidden").c_str(), 0755);
}

// Copying over inside.mdb is refused although its folder, not the file, was made read-only. The
// file in Hidden cannot even be measured, because a folder of mode 0 may not be searched.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedPermission,
    ::testing::Values(
        PermissionCase{"CopyIntoA0555Folder",
                       [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\Locked\\new.mdb"); }},
        PermissionCase{"CopyOverAFileInA0555Folder",
                       [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\Locked\\inside.mdb"); }},
        PermissionCase{"CopyOfAnUnreadableFile",
                       [] { Files().FileCopy("Q:\\Data\\unreadable.mdb", "Q:\\Data\\c.mdb"); }},
        PermissionCase{"RenameInA0555Folder",
                       [] { Files().Rename("Q:\\Locked\\inside.mdb", "Q:\\Locked\\other.mdb"); }},
        PermissionCase{"KillInA0555Folder", [] { Files().Kill("Q:\\Locked\\inside.mdb"); }},
        PermissionCase{"FileLenInAFolderThatMayNotBeSearched",
                       [] { Files().FileLen("Q:\\Hidden\\inside.mdb"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// What the host answers, through the fault seam under the real services: the reasons for 75
// say which, and an I/O error or a full disk keep their own numbers.
struct HostAnswerCase {
  const char* name;
  // The host call that is made to fail; calls of other kinds go through.
  host::HostCall kind;
  int errnum;
  std::function<void()> call;
  std::int32_t number;
  std::string says;
};

class HostAnswer : public ::testing::TestWithParam<HostAnswerCase> {};

TEST_P(HostAnswer, MapsOntoTheRunsNumbers) {
  TempDrive drive;
  drive.WriteFile("Data/a.mdb", "AAAAA");
  drive.WriteFile("Data/b.mdb", "BB");
  const auto before = Snapshot(drive.Root());
  // GetParam is a static member, so the hook needs no capture to read the case.
  const host::ScopedHostFaults hook([](host::HostCall kind, const fs::path&) {
    return kind == GetParam().kind ? GetParam().errnum : 0;
  });
  // Runs in the test process itself, without a child, because the hook answers at once and the
  // files are regular ones.
  const auto error = quorrel::test::RaisedBy(GetParam().call);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), GetParam().number) << error->Description();
  EXPECT_NE(error->Description().find(GetParam().says), std::string::npos) << error->Description();
  // Holds for late failures too: a copy whose sync fails must leave b.mdb with its old contents
  // and no stray file beside it.
  EXPECT_EQ(Snapshot(drive.Root()), before);
}

// Copies onto an existing file, so a failed copy has old contents to preserve.
const auto kCopy = [] { Files().FileCopy("Q:\\Data\\a.mdb", "Q:\\Data\\b.mdb"); };
// The target does not exist, so a failed rename must leave a.mdb in place and make no c.mdb.
const auto kRename = [] { Files().Rename("Q:\\Data\\a.mdb", "Q:\\Data\\c.mdb"); };
const auto kKill = [] { Files().Kill("Q:\\Data\\a.mdb"); };

// EROFS, ENAMETOOLONG, EACCES and EPERM share 75 and are told apart by the host's own words in
// brackets. ENOSPC and EIO keep their own numbers, the latter for a sync as for a rename. A copy
// that fails on creation or on a full disk names its destination. In KillVanished the file is
// there, but the unlink answers ENOENT as if another process had just removed it, and that is
// reported as 53.
INSTANTIATE_TEST_SUITE_P(
    Answers, HostAnswer,
    ::testing::Values(HostAnswerCase{"ReadOnlyFilesystem", host::HostCall::kCreate, EROFS, kCopy,
                                     err::kPathFileAccess,
                                     "Q:\\Data\\b.mdb (Read-only file system)"},
                      HostAnswerCase{"NameTooLong", host::HostCall::kCreate, ENAMETOOLONG, kCopy,
                                     err::kPathFileAccess, "(File name too long)"},
                      HostAnswerCase{"CopyDiskFull", host::HostCall::kCopyChunk, ENOSPC, kCopy,
                                     err::kDiskFull, "Q:\\Data\\b.mdb"},
                      HostAnswerCase{"CopyIoError", host::HostCall::kSyncFile, EIO, kCopy,
                                     err::kDeviceIO, "(Input/output error)"},
                      HostAnswerCase{"RenameRefused", host::HostCall::kRename, EACCES, kRename,
                                     err::kPathFileAccess, "(Permission denied)"},
                      HostAnswerCase{"RenameNotPermitted", host::HostCall::kRename, EPERM, kRename,
                                     err::kPathFileAccess, "(Operation not permitted)"},
                      HostAnswerCase{"RenameReadOnly", host::HostCall::kRename, EROFS, kRename,
                                     err::kPathFileAccess, "(Read-only file system)"},
                      HostAnswerCase{"RenameIoError", host::HostCall::kRename, EIO, kRename,
                                     err::kDeviceIO, "(Input/output error)"},
                      HostAnswerCase{"KillReadOnly", host::HostCall::kUnlink, EROFS, kKill,
                                     err::kPathFileAccess,
                                     "Q:\\Data\\a.mdb (Read-only file system)"},
                      HostAnswerCase{"KillVanished", host::HostCall::kUnlink, ENOENT, kKill,
                                     err::kFileNotFound, "Q:\\Data\\a.mdb"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
