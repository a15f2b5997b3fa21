/*
 * Checks the table of drive letters and host directories in both directions: which letter and
 * remainder a host path gets, and which root a letter has. Letters and directories are brought to
 * one form when they are mapped, and a host path is normalised before it is compared, so different
 * spellings meet. The tests create no directories.
 */
#include <gtest/gtest.h>

#include "platform/core/ErrorNumber.h"
#include "platform/files/DriveMap.h"
#include "tests/platform/files/FileTestSupport.h"

namespace platform {
namespace {

using quorrel::test::RaisedBy;

struct LocateCase {
  const char* hostPath;
  const char* drivePath;  // nullptr: on no drive
};

class DriveMapLocate : public ::testing::TestWithParam<LocateCase> {
 protected:
  // The default map supplies Z: for "/", which catches absolute paths outside the others. The
  // small q and the trailing slash are deliberate, as both must vanish from the results.
  static DriveMap Drives() {
    DriveMap drives = DriveMap::Default();
    drives.Map('q', "/srv/data/");
    drives.Map('R', "/srv/data/deep");
    drives.Map('S', "/srv/data/deep");  // a second letter for one directory: R wins
    return drives;
  }
};

TEST_P(DriveMapLocate, LongestMappedPrefixWins) {
  const LocateCase& c = GetParam();
  const auto drivePath = Drives().ToDrivePath(c.hostPath);
  if (c.drivePath == nullptr) {
    EXPECT_FALSE(drivePath.has_value()) << *drivePath;
  } else {
    EXPECT_EQ(drivePath.value_or("<none>"), c.drivePath) << c.hostPath;
  }
}

// /srv/data/deep/x lies below the roots of Z:, Q:, R: and S:; the deepest root wins, and R: comes
// before S:. The ".." in /srv/data/.. is resolved before the search, so that path is /srv and no
// longer on Q:.
INSTANTIATE_TEST_SUITE_P(
    HostPaths, DriveMapLocate,
    ::testing::Values(LocateCase{"/", "Z:\\"}, LocateCase{"/etc/passwd", "Z:\\etc\\passwd"},
                      LocateCase{"/srv/data", "Q:\\"}, LocateCase{"/srv/data/", "Q:\\"},
                      LocateCase{"/srv/data//a b/ÄÖ.mdb", "Q:\\a b\\ÄÖ.mdb"},
                      LocateCase{"/srv/data/deep/x", "R:\\x"},
                      LocateCase{"/srv/database", "Z:\\srv\\database"},  // by component
                      LocateCase{"/srv/data/./deep/../y", "Q:\\y"},
                      LocateCase{"/srv/data/..", "Z:\\srv"}, LocateCase{"relative/x", nullptr}));

TEST(DriveMap, WithoutARootDriveAPathOutsideEveryDriveIsOnNone) {
  DriveMap drives;
  drives.Map('C', "/srv");
  EXPECT_FALSE(drives.ToDrivePath("/etc").has_value());
  EXPECT_EQ(drives.ToDrivePath("/srv/x").value_or(""), "C:\\x");
}

TEST(DriveMap, LettersAreUpperCaseAndRootsNormal) {
  DriveMap drives;
  drives.Map('d', "/srv//x/./");
  drives.Map('B', "/");
  // D was mapped first, so the letters come in alphabetical order.
  EXPECT_EQ(drives.Letters(), "BD");
  EXPECT_TRUE(drives.IsMapped('D'));
  EXPECT_TRUE(drives.IsMapped('d'));
  EXPECT_EQ(drives.Root('d'), std::filesystem::path("/srv/x"));
  EXPECT_EQ(drives.Root('B'), std::filesystem::path("/"));
}

struct BadMapping {
  char letter;
  const char* directory;
};

class DriveMapRejects : public ::testing::TestWithParam<BadMapping> {};

TEST_P(DriveMapRejects, ANonLetterOrARelativeDirectory) {
  DriveMap drives;
  const auto error = RaisedBy([&] { drives.Map(GetParam().letter, GetParam().directory); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kInvalidProcedureCall);
  // A refused mapping must leave no entry behind.
  EXPECT_TRUE(drives.Empty());
}

INSTANTIATE_TEST_SUITE_P(Mappings, DriveMapRejects,
                         ::testing::Values(BadMapping{'1', "/"}, BadMapping{'\\', "/"},
                                           BadMapping{':', "/"}, BadMapping{'C', "srv"},
                                           BadMapping{'C', ""}));

TEST(DriveMap, RootOfAnUnmappedLetterIsDeviceUnavailable) {
  const auto error = RaisedBy([] { DriveMap::Default().Root('C'); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kDeviceUnavailable);
}

}  // namespace
}  // namespace platform
