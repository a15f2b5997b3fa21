// The fault seam under the file services: every mutating host call asks the hook right before
// it is made. Each operation is failed at each of its calls in turn, and killed at each of
// them in a child process; whatever the call, the files on disk stay a database with its own
// journal (or without one), never one paired with another's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "platform/files/FileServices.h"
#include "platform/files/HostFaults.h"
#include "platform/files/HostIo.h"
#include "platform/files/UniqueFd.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;
using quorrel::test::RaisedBy;
using quorrel::test::TempDrive;

struct Seen {
  HostCall kind;
  fs::path path;
};

// A hook that answers `errnum` on call number `failAt` (1 for the first) and 0 otherwise,
// recording every call.
struct FailNth {
  std::size_t failAt = 0;
  int errnum = EIO;
  std::vector<Seen>* seen = nullptr;

  int operator()(HostCall kind, const fs::path& path) const {
    seen->push_back({kind, path});
    return seen->size() == failAt ? errnum : 0;
  }
};

bool Present(const TempDrive& drive, const std::string& name) {
  return fs::exists(fs::symlink_status(drive.HostPath(name)));
}

// Hidden copies that FileCopy left in `drive`'s folder "d".
int Temporaries(const TempDrive& drive) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(drive.HostPath("d"))) {
    if (entry.path().filename().string().rfind(".quorrel-copy-", 0) == 0) {
      ++count;
    }
  }
  return count;
}

// One operation of the file services on a small set of files: how to lay them out, what to
// do, and what must hold afterwards however the operation ended. `check` answers an empty
// text when the files are sound, else what is wrong.
struct Scenario {
  const char* name;
  std::function<void(const TempDrive&)> setUp;
  std::function<void(const TempDrive&)> act;
  std::function<std::string(const TempDrive&, bool crashed)> check;
};

std::string JournalPairing(const TempDrive& drive, const std::string& file) {
  if (!Present(drive, file)) {
    return Present(drive, file + "-journal") ? file + "-journal without its file" : "";
  }
  const std::string contents = drive.ReadFile(file);
  if (Present(drive, file + "-journal") &&
      drive.ReadFile(file + "-journal") != contents + " journal") {
    return file + " (" + contents + ") beside the journal of another file (" +
           drive.ReadFile(file + "-journal") + ")";
  }
  return "";
}

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"CopyOverAFileWithJournals",
       [](const TempDrive& drive) {
         drive.WriteFile("d\\a.mdb", std::string(3 * kCopyChunkBytes + 7, 'n'));
         drive.WriteFile("d\\a.mdb-journal",
                         std::string(3 * kCopyChunkBytes + 7, 'n') + " journal");
         drive.WriteFile("d\\b.mdb", "old");
         drive.WriteFile("d\\b.mdb-journal", "old journal");
         drive.WriteFile("d\\b.mdb-shm", "old index");
       },
       [](const TempDrive& drive) {
         Files().FileCopy(drive.Path("d\\a.mdb"), drive.Path("d\\b.mdb"));
       },
       [](const TempDrive& drive, bool crashed) -> std::string {
         const std::string source(3 * kCopyChunkBytes + 7, 'n');
         if (drive.ReadFile("d\\a.mdb") != source ||
             drive.ReadFile("d\\a.mdb-journal") != source + " journal") {
           return "the source changed";
         }
         const std::string destination = drive.ReadFile("d\\b.mdb");
         if (destination != "old" && destination != source) {
           return "the destination is neither the old file nor the copy";
         }
         if (!crashed && Temporaries(drive) != 0) {
           return "a hidden copy was left behind";
         }
         return JournalPairing(drive, "d\\b.mdb");
       }},
      {"RenameAFileWithItsJournal",
       [](const TempDrive& drive) {
         drive.WriteFile("d\\a.mdb", "a");
         drive.WriteFile("d\\a.mdb-journal", "a journal");
       },
       [](const TempDrive& drive) {
         Files().Rename(drive.Path("d\\a.mdb"), drive.Path("d\\c.mdb"));
       },
       [](const TempDrive& drive, bool crashed) -> std::string {
         const bool old = Present(drive, "d\\a.mdb");
         const bool renamed = Present(drive, "d\\c.mdb");
         if (old == renamed) {
           return "the file is under both names or under none";
         }
         if (!crashed && Present(drive, old ? "d\\c.mdb-journal" : "d\\a.mdb-journal")) {
           return "the journal is apart from its file";
         }
         // After a crash the journal may have gone ahead alone to the new name, where
         // nothing will take it for its own; it is never left behind under the old name.
         if (renamed && Present(drive, "d\\a.mdb-journal")) {
           return "the journal stayed under the old name";
         }
         return JournalPairing(drive, old ? "d\\a.mdb" : "d\\c.mdb");
       }},
      {"DeleteAFileWithItsJournal",
       [](const TempDrive& drive) {
         drive.WriteFile("d\\a.mdb", "a");
         drive.WriteFile("d\\a.mdb-journal", "a journal");
         drive.WriteFile("d\\a.mdb-shm", "index");
       },
       [](const TempDrive& drive) { Files().Kill(drive.Path("d\\a.mdb")); },
       [](const TempDrive& drive, bool) { return JournalPairing(drive, "d\\a.mdb"); }},
  };
  return scenarios;
}

class HostFaultsOf : public ::testing::TestWithParam<Scenario> {
 protected:
  // The calls that the operation makes when nothing fails.
  std::vector<Seen> Record() {
    TempDrive drive;
    GetParam().setUp(drive);
    std::vector<Seen> seen;
    const ScopedHostFaults hook(FailNth{0, 0, &seen});
    GetParam().act(drive);
    EXPECT_EQ(GetParam().check(drive, false), "");
    return seen;
  }
};

TEST_P(HostFaultsOf, EachFailedCallFailsTheOperationAndKeepsTheFilesSound) {
  const std::vector<Seen> calls = Record();
  ASSERT_FALSE(calls.empty());
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    SCOPED_TRACE("call " + std::to_string(n) + ": " + HostCallName(calls[n - 1].kind) + " " +
                 calls[n - 1].path.string());
    TempDrive drive;
    GetParam().setUp(drive);
    std::vector<Seen> seen;
    std::optional<Error> error;
    {
      const ScopedHostFaults hook(FailNth{n, EIO, &seen});
      error = RaisedBy([&] { GetParam().act(drive); });
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Number(), err::kDeviceIO) << error->Description();
    EXPECT_EQ(GetParam().check(drive, false), "");
  }
}

TEST_P(HostFaultsOf, AProcessKilledAtAnyCallLeavesTheFilesSound) {
  const std::vector<Seen> calls = Record();
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    SCOPED_TRACE("call " + std::to_string(n) + ": " + HostCallName(calls[n - 1].kind));
    TempDrive drive;
    GetParam().setUp(drive);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::size_t count = 0;
      const ScopedHostFaults hook([&count, n](HostCall, const fs::path&) {
        if (++count == n) {
          ::raise(SIGKILL);
        }
        return 0;
      });
      try {
        GetParam().act(drive);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(GetParam().check(drive, true), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, HostFaultsOf, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostFaults, ACopyOverAFileMakesEveryKindOfMutatingCallThroughTheSeam) {
  TempDrive drive;
  Scenarios()[0].setUp(drive);
  std::vector<Seen> seen;
  {
    const ScopedHostFaults hook(FailNth{0, 0, &seen});
    Scenarios()[0].act(drive);
  }
  std::set<HostCall> kinds;
  for (const Seen& call : seen) {
    kinds.insert(call.kind);
  }
  EXPECT_EQ(kinds,
            (std::set<HostCall>{HostCall::kCreate, HostCall::kCopyChunk, HostCall::kSyncFile,
                                HostCall::kSyncDirectory, HostCall::kRename, HostCall::kUnlink}));
}

// The hook comes before each stretch of the copy: failing the third leaves exactly two
// stretches in the destination.
class CopyChunks : public ::testing::TestWithParam<CopyMethod> {};

TEST_P(CopyChunks, AFaultAtAStretchStopsTheCopyBeforeIt) {
  TempDrive drive;
  drive.WriteFile("from", std::string(3 * kCopyChunkBytes + 5, 'x'));
  UniqueFd from(::open(drive.HostPath("from").c_str(), O_RDONLY));
  UniqueFd to(::open(drive.HostPath("to").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  ASSERT_TRUE(from.Valid() && to.Valid());
  std::vector<Seen> seen;
  const ScopedHostFaults hook(FailNth{3, ENOSPC, &seen});
  EXPECT_EQ(CopyContents(from.Get(), to.Get(), drive.HostPath("to"), GetParam()), ENOSPC);
  EXPECT_EQ(fs::file_size(drive.HostPath("to")), 2 * kCopyChunkBytes);
  for (const Seen& call : seen) {
    EXPECT_EQ(call.kind, HostCall::kCopyChunk);
    EXPECT_EQ(call.path, drive.HostPath("to"));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, CopyChunks,
                         ::testing::Values(CopyMethod::kCopyFileRange, CopyMethod::kReadWrite));

// The smaller wrapped calls: the hook's answer stands for the host's, and the call is not made.
TEST(HostFaults, AFailedCallChangesNothingAndAPassedOneIsMade) {
  TempDrive drive;
  drive.WriteFile("f", "0123456789");
  drive.WriteFile("g", "g");
  UniqueFd fd(::open(drive.HostPath("f").c_str(), O_RDWR));
  ASSERT_TRUE(fd.Valid());
  {
    const ScopedHostFaults hook([](HostCall, const fs::path&) { return EIO; });
    EXPECT_EQ(Truncate(fd.Get(), drive.HostPath("f"), 3), EIO);
    EXPECT_EQ(Unlink(drive.HostPath("g")), EIO);
    EXPECT_EQ(Rename(drive.HostPath("g"), drive.HostPath("h")), EIO);
    EXPECT_EQ(RenameNoReplace(drive.HostPath("g"), drive.HostPath("h")), EIO);
    UniqueFd created;
    EXPECT_EQ(CreateNew(drive.HostPath("new"), 0600, created), EIO);
    EXPECT_FALSE(created.Valid());
    EXPECT_EQ(SyncFile(fd.Get(), drive.HostPath("f")), EIO);
  }
  EXPECT_EQ(drive.ReadFile("f"), "0123456789");
  EXPECT_EQ(drive.ReadFile("g"), "g");
  EXPECT_FALSE(fs::exists(drive.HostPath("h")));
  EXPECT_FALSE(fs::exists(drive.HostPath("new")));

  std::vector<Seen> seen;
  const ScopedHostFaults hook(FailNth{0, 0, &seen});
  EXPECT_EQ(Truncate(fd.Get(), drive.HostPath("f"), 3), 0);
  EXPECT_EQ(drive.ReadFile("f"), "012");
  EXPECT_EQ(Rename(drive.HostPath("g"), drive.HostPath("h")), 0);
  EXPECT_EQ(Unlink(drive.HostPath("h")), 0);
  EXPECT_FALSE(fs::exists(drive.HostPath("h")));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, HostCall::kTruncate);
  EXPECT_EQ(seen[1].kind, HostCall::kRename);
  EXPECT_EQ(seen[1].path, drive.HostPath("g"));
  EXPECT_EQ(seen[2].kind, HostCall::kUnlink);
}

TEST(HostFaults, ScopesNestAndPutBackTheHookTheyReplaced) {
  TempDrive drive;
  EXPECT_EQ(CheckHostCall(HostCall::kUnlink, "x"), 0);
  {
    const ScopedHostFaults outer([](HostCall, const fs::path&) { return EACCES; });
    {
      const ScopedHostFaults inner([](HostCall, const fs::path&) { return EROFS; });
      EXPECT_EQ(CheckHostCall(HostCall::kUnlink, "x"), EROFS);
    }
    EXPECT_EQ(CheckHostCall(HostCall::kUnlink, "x"), EACCES);
  }
  EXPECT_EQ(CheckHostCall(HostCall::kUnlink, "x"), 0);
}

}  // namespace
}  // namespace platform::host
