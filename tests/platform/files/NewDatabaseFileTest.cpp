// The engine's new database files make their host calls through the file services' seam and
// sync directories by the same rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "platform/engine/NewDatabaseFile.h"
#include "platform/files/HostFaults.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using host::HostCall;
using host::ScopedHostFaults;
using quorrel::test::RaisedBy;
using quorrel::test::TempDrive;

// A hook that fails every call of `kind` with `errnum`.
host::HostFaultHook Failing(HostCall kind, int errnum) {
  // An answer of 0 lets the call go on to the host; any other answer is the errno that the call
  // appears to fail with.
  return [kind, errnum](HostCall call, const fs::path&) { return call == kind ? errnum : 0; };
}

TEST(NewDatabaseFile, ARefusedCreationMakesNoFile) {
  TempDrive drive;
  // Stays installed until the test ends, so the creation is refused before the host has made a
  // file, and ENOSPC has to come out as kDiskFull.
  const ScopedHostFaults hook(Failing(HostCall::kCreate, ENOSPC));
  const auto error =
      RaisedBy([&] { NewDatabaseFile::Create(drive.HostPath("new.db"), "Q:\\new.db"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kDiskFull);
  EXPECT_FALSE(fs::exists(drive.HostPath("new.db")));
}

TEST(NewDatabaseFile, AFailedSyncFailsFinishAndTheFileIsRemoved) {
  TempDrive drive;
  std::optional<Error> error;
  {
    // The file lives in the inner block, so that its destructor has run and removed the unfinished
    // file before the checks below look at the path. The error is declared outside the block to
    // outlive it.
    NewDatabaseFile file = NewDatabaseFile::Create(drive.HostPath("new.db"), "Q:\\new.db");
    ASSERT_EQ(::write(file.Descriptor(), "x", 1), 1);
    // Installed after the creation and the write have gone through, so that the sync made by
    // Finish is the step that fails.
    const ScopedHostFaults hook(Failing(HostCall::kSyncFile, EIO));
    error = RaisedBy([&] { file.Finish(0644, ::geteuid(), ::getegid()); });
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kDeviceIO);
  EXPECT_FALSE(fs::exists(drive.HostPath("new.db")));
}

TEST(NewDatabaseFile, RemovalOfAnUnkeptFilePassesTheSeam) {
  TempDrive drive;
  std::vector<fs::path> unlinked;
  // Answers 0 to each call, so it records without interfering and the removal really takes place.
  const ScopedHostFaults hook([&unlinked](HostCall kind, const fs::path& path) {
    if (kind == HostCall::kUnlink) {
      unlinked.push_back(path);
    }
    return 0;
  });
  { NewDatabaseFile::Create(drive.HostPath("new.db"), "Q:\\new.db"); }
  // Ends the test on an empty list, where front() would be undefined.
  ASSERT_FALSE(unlinked.empty());
  EXPECT_EQ(unlinked.front(), drive.HostPath("new.db"));
  EXPECT_FALSE(fs::exists(drive.HostPath("new.db")));
}

TEST(NewDatabaseFile, DirectorySyncToleratesEinvalOnlyAsTheFileServicesDo) {
  TempDrive drive;
  drive.WriteFile("a.db", "");
  {
    // The block takes this hook away before the next one is installed: EINVAL from a directory
    // sync is passed over, while EIO is raised.
    const ScopedHostFaults hook(Failing(HostCall::kSyncDirectory, EINVAL));
    EXPECT_FALSE(
        RaisedBy([&] { NewDatabaseFile::SyncDirectoryOf(drive.HostPath("a.db"), "Q:\\a.db"); }));
  }
  const ScopedHostFaults hook(Failing(HostCall::kSyncDirectory, EIO));
  const auto error =
      RaisedBy([&] { NewDatabaseFile::SyncDirectoryOf(drive.HostPath("a.db"), "Q:\\a.db"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kDeviceIO);
}

}  // namespace
}  // namespace platform
