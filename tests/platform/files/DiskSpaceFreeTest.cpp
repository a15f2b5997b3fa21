/*
 * Checks free space from the bare arithmetic up to live filesystems. The count of blocks times
 * block size is first capped to a signed 32-bit number, then the services' answer is compared with
 * what statvfs reports, for the current drive and for a given path. The live tests lean on /proc,
 * which has no free space, next to filesystems that must have some, so a zero or non-zero answer
 * shows which filesystem was asked. Tests that need further drives build their own services on a
 * copy of the temporary drive's map.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "platform/core/ErrorNumber.h"
#include "platform/files/FileServices.h"
#include "platform/files/HostIo.h"
#include "platform/files/PosixFileServices.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

using quorrel::test::RaisedBy;
using quorrel::test::TempDrive;

// 2147483647, the ceiling of every answer; a larger amount is reported as exactly this.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct CapCase {
  std::uint64_t blocks;
  std::uint64_t blockSize;
  std::int32_t bytes;
};

class CappedFreeBytes : public ::testing::TestWithParam<CapCase> {};

TEST_P(CappedFreeBytes, AtMostTheLargestSigned32BitNumber) {
  EXPECT_EQ(host::CappedFreeBytes(GetParam().blocks, GetParam().blockSize), GetParam().bytes);
}

// 524287 blocks of 4096 bytes make 2147479552, still 4095 below the ceiling, and one more block
// reaches 2^31 and is capped. 2^40 blocks make 2^52 bytes, whose low 32 bits are all zero, so
// plain truncation would answer 0. In the last case the product does not even fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Counts, CappedFreeBytes,
    ::testing::Values(CapCase{0, 4096, 0}, CapCase{1, 512, 512}, CapCase{524287, 4096, 2147479552},
                      CapCase{2147483647, 1, kMax},
                      CapCase{524288, 4096, kMax},  // 2^31: one past the largest
                      CapCase{1ULL << 40, 4096, kMax},
                      CapCase{std::numeric_limits<std::uint64_t>::max(), 4096, kMax}));

TEST(DiskSpaceFree, IsTheCurrentDrivesFreeSpaceForTheUser) {
  TempDrive drive;
  struct statvfs status {};
  ASSERT_EQ(::statvfs(drive.Root().c_str(), &status), 0);
  // f_bavail counts the blocks open to ordinary users, without those reserved for root, and it is
  // counted in units of f_frsize, so these two belong together.
  const std::int64_t expected = host::CappedFreeBytes(status.f_bavail, status.f_frsize);
  const std::int64_t free = Files().DiskSpaceFree();
  // With 2 GiB or more free the expected value is the cap itself, and small writes by others do
  // not show, so equality can be asked for.
  if (expected == kMax) {
    EXPECT_EQ(free, kMax);
  } else {
    // Other processes write meanwhile; the answer is that of this moment.
    EXPECT_LE(std::llabs(free - expected), std::int64_t{64} * 1024 * 1024)
        << "free " << free << ", expected " << expected;
  }
}

TEST(DiskSpaceFree, FollowsTheCurrentDrive) {
  // /proc offers no free space at all, a temporary directory some: the answer changes with
  // the current drive and nothing else.
  TempDrive drive;
  DriveMap drives = drive.Drives();
  drives.Map('P', "/proc");
  PosixFileServices services(drives);
  services.ChDrive("P");
  EXPECT_EQ(services.DiskSpaceFree(), 0);
  services.ChDrive("Q");
  EXPECT_GT(services.DiskSpaceFree(), 0);
}

TEST(DiskSpaceFree, ADriveWhoseDirectoryIsGoneIsUnavailable) {
  TempDrive drive;
  drive.MakeDirectory("gone");
  DriveMap drives = drive.Drives();
  drives.Map('G', drive.HostPath("gone"));
  PosixFileServices services(drives);
  services.ChDrive("G:");
  // The folder goes only after G: has become current, so the loss is first met by the query
  // itself.
  std::filesystem::remove(drive.HostPath("gone"));
  const auto error = RaisedBy([&] { services.DiskSpaceFree(); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kDeviceUnavailable);
  EXPECT_NE(error->Description().find("G:"), std::string::npos) << error->Description();
  // The failed query leaves the current drive alone, and CurDir still answers although the folder
  // no longer exists.
  EXPECT_EQ(services.CurDir(), "G:\\");
}

// A drive can span several filesystems: "Z:" is "/", and /proc, a filesystem of its own below
// it, has no free space at all. A path is answered for the nearest existing folder on it.
struct PathSpaceCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* path;
  bool onProc;  // answered for /proc (0 bytes), else for "/" (some bytes)
};

class DiskSpaceFreeOfPath : public ::testing::TestWithParam<PathSpaceCase> {};

TEST_P(DiskSpaceFreeOfPath, IsThatOfTheFilesystemHoldingTheNearestExistingFolder) {
  TempDrive drive;
  // Q: is current while every path names Z:, so the answer has to come from the path.
  Files().ChDrive("Q:");
  const std::int32_t free = Files().DiskSpaceFree(GetParam().path);
  if (GetParam().onProc) {
    EXPECT_EQ(free, 0);
  } else {
    EXPECT_GT(free, 0);
  }
}

// For Z:\proc\no\such\folder\a. the nearest folder that exists is /proc. /proc/version is a file,
// so the path through it is answered for /proc too. Z:\procx only shares its first letters with
// /proc and falls back to "/".
INSTANTIATE_TEST_SUITE_P(
    Paths, DiskSpaceFreeOfPath,
    ::testing::Values(PathSpaceCase{"AFolder", "Z:\\proc", true},
                      PathSpaceCase{"AFileStem", "Z:\\proc\\sales.", true},
                      PathSpaceCase{"MissingFoldersOnTheWay", "Z:\\proc\\no\\such\\folder\\a.",
                                    true},
                      PathSpaceCase{"ThroughAFile", "Z:\\proc\\version\\a.", true},
                      PathSpaceCase{"AnotherSpelling", "z:/PROC/sales.", true},
                      PathSpaceCase{"TheDrivesRoot", "Z:\\", false},
                      PathSpaceCase{"BesideTheOtherFilesystem", "Z:\\procx\\a.", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskSpaceFreeOfPath, AnUnmappedDriveIsAnAccessErrorAndAGoneDriveUnavailable) {
  TempDrive drive;
  const auto unmapped = RaisedBy([] { Files().DiskSpaceFree("K:\\a."); });
  ASSERT_TRUE(unmapped.has_value());
  EXPECT_EQ(unmapped->Number(), err::kPathFileAccess);

  drive.MakeDirectory("gone");
  DriveMap drives = drive.Drives();
  drives.Map('G', drive.HostPath("gone"));
  PosixFileServices services(drives);
  std::filesystem::remove(drive.HostPath("gone"));
  // No folder on this path exists, not even the drive's own. The search must end there with an
  // error and not climb on to the parent of G:, which does exist.
  const auto gone = RaisedBy([&] { services.DiskSpaceFree("G:\\data\\a."); });
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(gone->Number(), err::kDeviceUnavailable);
  EXPECT_NE(gone->Description().find("G:"), std::string::npos) << gone->Description();
}

}  // namespace
}  // namespace platform
