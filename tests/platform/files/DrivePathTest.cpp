// Drive paths and host paths through the file services: separators, ".", "..", the case of
// existing and new names, and the errors for paths that name no file at all.
#include <gtest/gtest.h>
#include <unistd.h>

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

// The entries every case below sees on drive Q:.
void MakeEntries(const TempDrive& drive) {
  drive.WriteFile("Data/Files.mdb", "list");
  drive.WriteFile("Mixed Case Dir/Ünïcode Ñame.mdb", "u");
  drive.WriteFile("space name.txt", "s");
  // These two names differ only in case, so the temporary directory must be on a filesystem that
  // tells case apart; otherwise the second write would replace the first file.
  drive.WriteFile("Twins/a.txt", "lower");
  drive.WriteFile("Twins/A.TXT", "upper");
  drive.WriteFile("Twins/[x].txt", "bracket");
  drive.WriteFile("Kelvin/\u212Aey.txt", "kelvin sign");  // folds to an ASCII k
}

struct ToHostCase {
  const char* drivePath;
  const char* hostRelative;  // below the drive's directory, "" for the directory itself
};

// The member is built before the test body runs, so Files() already serves Q: when the body calls
// it.
class DrivePathToHost : public ::testing::TestWithParam<ToHostCase> {
 protected:
  TempDrive drive_;
};

TEST_P(DrivePathToHost, MatchesExistingEntriesWithoutRegardToCase) {
  MakeEntries(drive_);
  const ToHostCase& c = GetParam();
  EXPECT_EQ(Files().HostPath(c.drivePath), drive_.HostPath(c.hostRelative)) << c.drivePath;
}

// For a.TXT no entry matches exactly while a.txt and A.TXT both match without case; "A" is 0x41
// and "a" 0x61, so A.TXT is first. "[" and "{" lie 0x20 apart just as capitals and small letters
// do, so folding by that bit alone would confuse them. The Kelvin sign takes three bytes in UTF-8
// and "K" one, so names of different byte length can still match.
INSTANTIATE_TEST_SUITE_P(
    Paths, DrivePathToHost,
    ::testing::Values(
        ToHostCase{"Q:\\", ""}, ToHostCase{"Q:\\\\", ""}, ToHostCase{"q:/", ""},
        ToHostCase{"Q:\\Data\\Files.mdb", "Data/Files.mdb"},
        ToHostCase{"Q:\\DATA\\FILES.MDB", "Data/Files.mdb"},
        ToHostCase{"q:/data//files.Mdb", "Data/Files.mdb"},
        ToHostCase{"Q:\\data\\.\\Files.mdb", "Data/Files.mdb"},
        ToHostCase{"Q:\\data\\..\\Data\\Files.mdb", "Data/Files.mdb"},
        ToHostCase{"Q:\\..\\..\\data\\files.mdb", "Data/Files.mdb"},  // ".." stops at the root
        ToHostCase{"Q:\\Data\\", "Data"}, ToHostCase{"Q:\\data\\\\", "Data"},
        ToHostCase{"\\data\\files.mdb", "Data/Files.mdb"},          // the current drive
        ToHostCase{"data\\files.mdb", "Data/Files.mdb"},            // its current directory
        ToHostCase{"Q:data\\files.mdb", "Data/Files.mdb"},          // a drive's current directory
        ToHostCase{"Q:\\data\\New Name.MDB", "Data/New Name.MDB"},  // new: spelled as given
        ToHostCase{"Q:\\NoDir\\Sub\\x.mdb", "NoDir/Sub/x.mdb"},
        ToHostCase{"Q:\\mixed case dir\\ÜNÏCODE ñAME.mdb", "Mixed Case Dir/Ünïcode Ñame.mdb"},
        ToHostCase{"Q:\\SPACE NAME.TXT", "space name.txt"},
        ToHostCase{"Q:\\twins\\a.txt", "Twins/a.txt"},  // an exact match wins
        ToHostCase{"Q:\\twins\\A.TXT", "Twins/A.TXT"},
        ToHostCase{"Q:\\twins\\a.TXT", "Twins/A.TXT"},  // else the first in byte order
        ToHostCase{"Q:\\twins\\b.txt", "Twins/b.txt"},  // as long, another letter
        ToHostCase{"Q:\\twins\\a.tx", "Twins/a.tx"},    // a prefix of an entry
        ToHostCase{"Q:\\twins\\[X].TXT", "Twins/[x].txt"},
        ToHostCase{"Q:\\twins\\{X}.TXT", "Twins/{X}.TXT"},  // { is no case of [
        ToHostCase{"Q:\\kelvin\\KEY.TXT", "Kelvin/\u212Aey.txt"}));

struct ToDriveCase {
  const char* hostRelative;
  const char* drivePath;
};

class HostPathToDrive : public ::testing::TestWithParam<ToDriveCase> {
 protected:
  TempDrive drive_;
};

// The drive's directory also lies below "/", so Z: could name each of these paths as well; the
// longer root has to win.
TEST_P(HostPathToDrive, TheTemporaryDriveWinsOverTheRootDrive) {
  const ToDriveCase& c = GetParam();
  EXPECT_EQ(Files().DrivePath(drive_.Root() / c.hostRelative), c.drivePath);
}

// None of these entries is created, so the conversion must work for names that do not exist,
// including the x that ".." takes away again.
INSTANTIATE_TEST_SUITE_P(Paths, HostPathToDrive,
                         ::testing::Values(ToDriveCase{"", "Q:\\"}, ToDriveCase{".", "Q:\\"},
                                           ToDriveCase{"Data/Files.mdb", "Q:\\Data\\Files.mdb"},
                                           ToDriveCase{"Data/", "Q:\\Data"},
                                           ToDriveCase{"a//b/./c", "Q:\\a\\b\\c"},
                                           ToDriveCase{"x/../Ünï Ñ.mdb", "Q:\\Ünï Ñ.mdb"}));

TEST(HostPathToDrive, OutsideTheTemporaryDriveIsOnTheRootDrive) {
  TempDrive drive;
  EXPECT_EQ(Files().DrivePath("/"), "Z:\\");
  EXPECT_EQ(Files().DrivePath("/usr/lib/"), "Z:\\usr\\lib");
  const std::string parent = Files().DrivePath(drive.Root().parent_path());
  // Where the temporary directory lies depends on the host, so only the drive is fixed here and
  // the rest is checked by converting back.
  EXPECT_EQ(parent.substr(0, 3), "Z:\\");
  EXPECT_EQ(Files().HostPath(parent), drive.Root().parent_path());
}

TEST(HostPathToDrive, ThroughASymbolicLinkToTheDrive) {
  TempDrive drive;
  drive.MakeDirectory("real");
  // The process number keeps test runs at the same time from sharing one link.
  const auto outside =
      std::filesystem::temp_directory_path() / ("quorrel-link-" + std::to_string(::getpid()));
  // A link left by an interrupted run would make the creation below fail; removing a path that is
  // not there is no error.
  std::filesystem::remove(outside);
  std::filesystem::create_directory_symlink(drive.HostPath("real"), outside);
  // The lexical form is on Z:, so the link is found only as such.
  EXPECT_EQ(Files().DrivePath(outside).substr(0, 3), "Z:\\");
  // With no drive for "/", the path as written is on no drive, and only following the link leads
  // to Q:.
  DriveMap onlyQ;
  onlyQ.Map('Q', drive.Root());
  PosixFileServices services(onlyQ);
  // x.mdb does not exist, so the link has to be resolved in the part that does and the rest added
  // to it.
  EXPECT_EQ(services.DrivePath(outside / "x.mdb"), "Q:\\real\\x.mdb");
  // The link lies outside the temporary drive's directory and has to be removed separately.
  std::filesystem::remove(outside);
}

TEST(HostPathToDrive, NamesThatRoundTrip) {
  TempDrive drive;
  for (const char* name : {"Data\\Files.mdb", "a b\\c d.mdb", "Ünïcode\\Ñame ß.MDB", "x"}) {
    drive.WriteFile(name, "");
    const std::string drivePath = drive.Path(name);
    // The names are spelled exactly as they were written, so the way to the host and back must
    // change neither case nor accents.
    EXPECT_EQ(Files().DrivePath(Files().HostPath(drivePath)), drivePath);
  }
}

struct BadPathCase {
  // A std::string and not a plain pointer, because one case holds a zero byte and would be cut
  // short at it.
  std::string drivePath;
  std::int32_t number;
};

class BadDrivePath : public ::testing::TestWithParam<BadPathCase> {};

TEST_P(BadDrivePath, RaisesItsNumberAndNamesTheProblem) {
  TempDrive drive;
  const auto error = RaisedBy([] { Files().HostPath(GetParam().drivePath); });
  ASSERT_TRUE(error.has_value()) << GetParam().drivePath;
  EXPECT_EQ(error->Number(), GetParam().number) << error->Description();
  EXPECT_FALSE(error->Description().empty());
}

// The length 6 counts Q, the colon, the backslash, a, the zero byte and b. Whatever single
// character stands before a colon is taken as a drive, so "\:" and "1:" fail like the unmapped K:
// and not as bad names.
INSTANTIATE_TEST_SUITE_P(Paths, BadDrivePath,
                         ::testing::Values(BadPathCase{"", err::kBadFileName},
                                           BadPathCase{std::string("Q:\\a\0b", 6),
                                                       err::kBadFileName},
                                           BadPathCase{"K:\\x.mdb", err::kPathFileAccess},
                                           BadPathCase{"\\:\\x.mdb", err::kPathFileAccess},
                                           BadPathCase{"1:\\x.mdb", err::kPathFileAccess},
                                           BadPathCase{"k:", err::kPathFileAccess}));

TEST(BadDrivePath, AnUnmappedDriveIsNamedInTheDescription) {
  TempDrive drive;
  const auto error = RaisedBy([] { Files().FileLen("K:\\data\\x.mdb"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kPathFileAccess);
  // The message must repeat the path as the caller gave it and add the reason, even though the
  // failure arises while FileLen is still finding the file.
  EXPECT_NE(error->Description().find("K:\\data\\x.mdb (drive K: is not mapped)"),
            std::string::npos)
      << error->Description();
}

// Only Q: is mapped, so no drive can express /etc/passwd. The number is path not found, unlike the
// access error that an unmapped letter gives in the other direction.
TEST(HostPathToDrive, AHostPathOnNoDriveIsPathNotFound) {
  TempDrive drive;
  DriveMap onlyQ;
  onlyQ.Map('Q', drive.Root());
  PosixFileServices services(onlyQ);
  const auto error = RaisedBy([&] { services.DrivePath("/etc/passwd"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kPathNotFound);
}

}  // namespace
}  // namespace platform
