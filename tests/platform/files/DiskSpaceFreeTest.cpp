#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdint>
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
  const std::int64_t expected = host::CappedFreeBytes(status.f_bavail, status.f_frsize);
  const std::int64_t free = Files().DiskSpaceFree();
  if (expected == kMax) {
    EXPECT_EQ(free, kMax);
  } else {
    // Other processes write meanwhile; the answer is that of this moment.
    EXPECT_NEAR(free, expected, 64.0 * 1024 * 1024);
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
  std::filesystem::remove(drive.HostPath("gone"));
  const auto error = RaisedBy([&] { services.DiskSpaceFree(); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kDeviceUnavailable);
  EXPECT_NE(error->Description().find("G:"), std::string::npos) << error->Description();
  EXPECT_EQ(services.CurDir(), "G:\\");
}

}  // namespace
}  // namespace platform
