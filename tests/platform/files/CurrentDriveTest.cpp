// The current drive and the current directory of each drive, held by the file services.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/ErrorNumber.h"
#include "platform/files/FileServices.h"
#include "platform/files/PosixFileServices.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

using quorrel::test::RaisedBy;
using quorrel::test::TempDrive;

// A: comes first by letter, but its directory cannot hold the working directory, so M:, mapped to
// the parent, has to be chosen. With a working directory of /build/tests, M: is /build and the
// expected start is M:\tests.
TEST(CurrentDrive, StartsAtTheHostWorkingDirectoryWhereADriveHoldsIt) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  DriveMap drives;
  drives.Map('A', "/nonexistent-quorrel-root");
  drives.Map('M', cwd.parent_path());
  PosixFileServices services(drives);
  EXPECT_EQ(services.CurDir(), "M:\\" + cwd.filename().string());
}

// K: is mapped before B:, so "first" means first by letter and not by order of the Map calls.
// Neither directory exists, and building the services must not fail over that.
TEST(CurrentDrive, StartsAtTheFirstDrivesRootOtherwise) {
  DriveMap drives;
  drives.Map('K', "/nonexistent-quorrel-root/k");
  drives.Map('B', "/nonexistent-quorrel-root/b");
  PosixFileServices services(drives);
  EXPECT_EQ(services.CurDir(), "B:\\");
}

TEST(CurrentDrive, ServicesNeedADrive) {
  // The braces matter: with parentheses the statement would declare a function, no services would
  // be built and nothing could raise.
  const auto error = RaisedBy([] { PosixFileServices services{DriveMap()}; });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kDeviceUnavailable);
}

struct DriveSpecCase {
  const char* spec;
  const char* drive;  // nullptr: 68, and the current drive stays Q:
};

class ChDrive : public ::testing::TestWithParam<DriveSpecCase> {};

TEST_P(ChDrive, MakesTheNamedDriveCurrentOrFailsLeavingItAsItWas) {
  TempDrive drive;
  const DriveSpecCase& c = GetParam();
  // TempDrive has put services in place whose current drive is Q:, which is what the failing cases
  // must still find afterwards.
  const auto error = RaisedBy([&] { Files().ChDrive(c.spec); });
  if (c.drive == nullptr) {
    ASSERT_TRUE(error.has_value()) << c.spec;
    EXPECT_EQ(error->Number(), err::kDeviceUnavailable);
    EXPECT_EQ(Files().CurDir(), "Q:\\");
  } else {
    EXPECT_FALSE(error.has_value()) << error->Description();
    // Only the letter and colon are compared, so the case does not depend on which directory the
    // drive stands in.
    EXPECT_EQ(Files().CurDir().substr(0, 2), c.drive);
  }
}

// The text after the colon plays no part in a good spec, and a small letter counts as its capital.
// The failing specs either have no letter in front ("", "\:", "1:", ":") or name a letter that is
// not mapped (K:), and both kinds give the same number.
INSTANTIATE_TEST_SUITE_P(Specs, ChDrive,
                         ::testing::Values(DriveSpecCase{"Z", "Z:"}, DriveSpecCase{"z:", "Z:"},
                                           DriveSpecCase{"Z:\\usr\\lib", "Z:"},
                                           DriveSpecCase{"q", "Q:"}, DriveSpecCase{"", nullptr},
                                           DriveSpecCase{"\\:", nullptr},
                                           DriveSpecCase{"1:", nullptr},
                                           DriveSpecCase{"K:", nullptr},
                                           DriveSpecCase{":", nullptr}));

TEST(CurrentDirectory, EachDriveKeepsItsOwnAndTheHostsIsNeverChanged) {
  TempDrive drive;
  drive.MakeDirectory("Data/Sub Dir");
  const std::filesystem::path hostCwd = std::filesystem::current_path();

  Files().ChDir("q:\\DATA\\sub dir");
  EXPECT_EQ(Files().CurDir(), "Q:\\Data\\Sub Dir");  // in the spelling found on disk
  Files().ChDir("Z:\\usr");                          // another drive's: Q: stays current
  EXPECT_EQ(Files().CurDir(), "Q:\\Data\\Sub Dir");
  Files().ChDrive("Z:");
  EXPECT_EQ(Files().CurDir(), "Z:\\usr");
  Files().ChDrive("Q:");
  EXPECT_EQ(Files().CurDir(), "Q:\\Data\\Sub Dir");

  Files().ChDir("..");
  EXPECT_EQ(Files().CurDir(), "Q:\\Data");
  // Taken from Q:\Data, this goes down to Q:\Data\Sub Dir and then up twice, ending at the root.
  Files().ChDir("Sub Dir\\..\\..");
  EXPECT_EQ(Files().CurDir(), "Q:\\");
  EXPECT_EQ(std::filesystem::current_path(), hostCwd);
}

TEST(CurrentDirectory, RelativePathsFollowIt) {
  TempDrive drive;
  drive.WriteFile("Data/a.mdb", "12345");
  Files().ChDir("Q:\\Data");
  EXPECT_EQ(Files().FileLen("a.mdb"), 5);
  // Without a backslash after the colon the path is relative to the directory Q: stands in, so
  // this is Q:\Data\a.mdb.
  EXPECT_EQ(Files().FileLen("Q:a.mdb"), 5);
  EXPECT_EQ(Files().HostPath("..\\Data\\A.MDB"), drive.HostPath("Data/a.mdb"));
  Files().ChDrive("Z");
  // Z: is current now, so this passes only if the directory of Q: is remembered apart from the
  // current drive.
  EXPECT_EQ(Files().FileLen("Q:a.mdb"), 5);
}

struct BadChDirCase {
  const char* path;
  std::int32_t number;
};

class BadChDir : public ::testing::TestWithParam<BadChDirCase> {};

TEST_P(BadChDir, RaisesItsNumberAndLeavesTheCurrentDirectory) {
  TempDrive drive;
  drive.WriteFile("Data/a.mdb", "");
  Files().ChDir("Q:\\Data");
  const auto error = RaisedBy([] { Files().ChDir(GetParam().path); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), GetParam().number) << error->Description();
  EXPECT_EQ(Files().CurDir(), "Q:\\Data");
}

// A file is no directory to change to, whether it ends the path or stands in the middle of it. An
// unmapped drive gives a path access error here, whereas ChDrive reports the same K: as an
// unavailable device.
INSTANTIATE_TEST_SUITE_P(Paths, BadChDir,
                         ::testing::Values(BadChDirCase{"Q:\\missing", err::kPathNotFound},
                                           BadChDirCase{"a.mdb", err::kPathNotFound},
                                           BadChDirCase{"Q:\\Data\\a.mdb\\x", err::kPathNotFound},
                                           BadChDirCase{"K:\\", err::kPathFileAccess},
                                           BadChDirCase{"", err::kBadFileName}));

TEST(CurrentDirectory, TemporaryDrivePutsThePreviousServicesBack) {
  FileServices* before = &Files();
  {
    TempDrive drive;
    EXPECT_NE(&Files(), before);
    EXPECT_EQ(Files().CurDir(), "Q:\\");
  }
  // The inner block exists to end the life of the TempDrive, since its destructor is what puts the
  // earlier services back. The same object must return, hence the comparison of addresses.
  EXPECT_EQ(&Files(), before);
}

}  // namespace
}  // namespace platform
