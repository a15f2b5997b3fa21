// The host calls behind the file services: the three ways of copying, and errno mapping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/core/ErrorNumber.h"
#include "platform/files/ErrorFromErrno.h"
#include "platform/files/HostIo.h"
#include "platform/files/UniqueFd.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

using quorrel::test::TempDrive;

// Exercises the host-level copy, the rename that refuses to replace, and the translation of errno
// values, using real files on a temporary drive. The host calls answer 0 or an errno value, so the
// tests compare their results directly, while ErrorFromErrno turns such a value into the Error
// with a number and a text. Copies and mappings run from tables of cases, and each copy case
// builds its own drive, so no files pass between them.
struct CopyCase {
  host::CopyMethod method;
  std::size_t size;
};

class CopyContents : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyContents, EveryWayCopiesEveryByte) {
  TempDrive drive;
  std::string contents(GetParam().size, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) {
    // The period 253 does not divide a power of two, so a block copied to the wrong place shows:
    // offset 2097152 holds 35, not 0.
    contents[i] = static_cast<char>(i % 253);
  }
  drive.WriteFile("from", contents);
  UniqueFd from(::open(drive.HostPath("from").c_str(), O_RDONLY));
  UniqueFd to(::open(drive.HostPath("to").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  ASSERT_TRUE(from.Valid() && to.Valid());
  EXPECT_EQ(host::CopyContents(from.Get(), to.Get(), drive.HostPath("to"), GetParam().method), 0);
  ASSERT_EQ(to.Close(), 0);
  // Compared as a plain bool, so a mismatch does not print two megabytes of binary.
  EXPECT_TRUE(drive.ReadFile("to") == contents);
}

// The sizes cover an empty file, a single byte, exactly 2 MiB, and 2 MiB plus a tail of 5 bytes.
// No case is skipped for want of reflink support, so that method too must answer 0 with the full
// contents.
INSTANTIATE_TEST_SUITE_P(Ways, CopyContents,
                         ::testing::Values(CopyCase{host::CopyMethod::kReflink, 0},
                                           CopyCase{host::CopyMethod::kReflink, 1 << 21},
                                           CopyCase{host::CopyMethod::kCopyFileRange, 1},
                                           CopyCase{host::CopyMethod::kCopyFileRange,
                                                    (1 << 21) + 5},
                                           CopyCase{host::CopyMethod::kReadWrite, 0},
                                           CopyCase{host::CopyMethod::kReadWrite, (1 << 21) + 5}));

TEST(CopyContents, AnUnreadableSourceIsAnError) {
  TempDrive drive;
  drive.WriteFile("from", "x");
  // The descriptor's mode makes read fail with EBADF for every user; file permissions would not
  // stop root.
  UniqueFd from(::open(drive.HostPath("from").c_str(), O_WRONLY));  // not open for reading
  UniqueFd to(::open(drive.HostPath("to").c_str(), O_WRONLY | O_CREAT, 0600));
  EXPECT_EQ(
      host::CopyContents(from.Get(), to.Get(), drive.HostPath("to"), host::CopyMethod::kReadWrite),
      EBADF);
}

TEST(RenameNoReplace, NeverReplaces) {
  TempDrive drive;
  drive.WriteFile("a", "A");
  drive.WriteFile("b", "B");
  EXPECT_EQ(host::RenameNoReplace(drive.HostPath("a"), drive.HostPath("b")), EEXIST);
  EXPECT_EQ(drive.ReadFile("a"), "A");
  EXPECT_EQ(drive.ReadFile("b"), "B");
  // A free name shows that the refusal above came from the existing file.
  EXPECT_EQ(host::RenameNoReplace(drive.HostPath("a"), drive.HostPath("c")), 0);
  EXPECT_EQ(drive.ReadFile("c"), "A");
}

struct ErrnoCase {
  int errnum;
  std::int32_t number;
};

class ErrnoMapping : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapping, GivesTheNumberAndNamesThePath) {
  const Error error = ErrorFromErrno(GetParam().errnum, "Q:\\data\\a.mdb");
  EXPECT_EQ(error.Number(), GetParam().number);
  EXPECT_NE(error.Description().find("Q:\\data\\a.mdb"), std::string::npos);
  // rfind from position 0 can match only at the start, so this is a prefix test: the standard text
  // comes first.
  EXPECT_EQ(error.Description().rfind(StandardDescription(GetParam().number), 0), 0u)
      << error.Description();
}

INSTANTIATE_TEST_SUITE_P(
    Errnos, ErrnoMapping,
    ::testing::Values(
        ErrnoCase{ENOENT, err::kFileNotFound}, ErrnoCase{ENOTDIR, err::kPathNotFound},
        ErrnoCase{EEXIST, err::kFileAlreadyExists}, ErrnoCase{ENOTEMPTY, err::kFileAlreadyExists},
        ErrnoCase{ENOSPC, err::kDiskFull}, ErrnoCase{EDQUOT, err::kDiskFull},
        ErrnoCase{EFBIG, err::kDiskFull}, ErrnoCase{EACCES, err::kPermissionDenied},
        ErrnoCase{EPERM, err::kPermissionDenied}, ErrnoCase{EROFS, err::kPermissionDenied},
        ErrnoCase{ENAMETOOLONG, err::kBadFileName}, ErrnoCase{EIO, err::kDeviceIO},
        ErrnoCase{ENODEV, err::kDeviceUnavailable}, ErrnoCase{EISDIR, err::kPathFileAccess},
        ErrnoCase{ELOOP, err::kPathFileAccess}, ErrnoCase{EXDEV, err::kPathFileAccess}));

TEST(ErrnoMapping, AnUnclearNumberCarriesTheHostsReason) {
  // ELOOP shares its number with EISDIR and EXDEV, so only the host's text tells them apart.
  EXPECT_NE(ErrorFromErrno(ELOOP, "Q:\\x").Description().find("(Too many levels of symbolic"),
            std::string::npos);
  // With an empty path the description is the standard text alone.
  EXPECT_EQ(ErrorFromErrno(ENOENT, "").Description(), "File not found");
}

}  // namespace
}  // namespace platform
