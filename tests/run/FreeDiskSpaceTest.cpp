/*
 * Probes GetFreeDiskSpace with a fixed free-space answer injected beneath it, and checks its
 * return value, its message box and that the current drive and directories survive. The fixture
 * stacks fault injection on a temporary drive, sets the directory of Q: to \data and then makes Z:
 * current, so a drive change left behind by the probe shows up in CurDir. A table of paths covers
 * how the drive is picked, two further tests cover a library that raises an error and one that
 * answers -1, and the last test drops the injection and asks real filesystems.
 */
#include <gtest/gtest.h>

#include "platform/files/FaultInjectingFileServices.h"
#include "run/FreeDiskSpace.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TempDrive.h"

namespace quorrel::test {
namespace {

constexpr const char* kText600 = "Error determining disk space free for drive ";
constexpr std::int32_t kFree = 123456;

struct ProbeCase {
  const char* name;
  std::string path;
  bool answers;           // the drive becomes current and the free bytes are returned
  // The first character of the path, if there is one, followed by a colon: "\data\sales." gives
  // "\:", and an empty path gives ":". Left empty where the probe answers, since no message is
  // shown then.
  std::string driveSpec;  // the drive named at the end of the failure message
};

class FreeDiskSpace : public ::testing::Test {
 protected:
  FreeDiskSpace() {
    faults_.SetDiskSpaceFree(kFree);
    drive_.MakeDirectory("data");
    platform::Files().ChDir("Q:\\data");
    platform::Files().ChDrive("Z:");
  }

  // Declaration order matters: the fault layer wraps the drive's services and the scope object
  // installs that layer, so destruction in reverse takes each one down before what it refers to.
  TempDrive drive_;
  platform::FaultInjectingFileServices faults_{drive_.Services()};
  platform::ScopedFileServices use_{faults_};
  RecordingMessageBoxes boxes_;
};

class FreeDiskSpaceOfPath : public FreeDiskSpace,
                            public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(FreeDiskSpaceOfPath, AnswersForTheDriveThePathNamesAndRestoresTheCurrentDrive) {
  const ProbeCase& c = GetParam();
  const std::string before = platform::Files().CurDir();

  const std::int32_t result = GetFreeDiskSpace(c.path);

  EXPECT_EQ(platform::Files().CurDir(), before);
  if (c.answers) {
    EXPECT_EQ(result, kFree);
    EXPECT_TRUE(boxes_.Boxes().empty());
  } else {
    EXPECT_EQ(result, -1);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    const auto& box = boxes_.Boxes()[0];
    const std::string tail = std::string("\n") + kText600 + c.driveSpec;
    // Requires a non-empty description before the newline, and keeps the subtraction on the next
    // line from wrapping. The description itself is left open because it differs from case to
    // case.
    ASSERT_GT(box.text.size(), tail.size());
    EXPECT_EQ(box.text.substr(box.text.size() - tail.size()), tail);
    EXPECT_EQ(box.style, 48);
    EXPECT_EQ(box.title, "Get Free Disk Space");
  }
  // The probe leaves the other drive's current directory alone too.
  platform::Files().ChDrive("Q:");
  EXPECT_EQ(platform::Files().CurDir(), "Q:\\data");
}

// The first character decides: "Q", "Qx" and "Q:x" all answer for Q:, and a lower-case letter will
// do.
INSTANTIATE_TEST_SUITE_P(Paths, FreeDiskSpaceOfPath,
                         ::testing::Values(ProbeCase{"FileStem", "Q:\\data\\sales.", true, ""},
                                           ProbeCase{"LowerCaseDriveAlone", "q:", true, ""},
                                           ProbeCase{"OneCharacter", "Q", true, ""},
                                           ProbeCase{"TwoCharactersWithoutColon", "Qx", true, ""},
                                           ProbeCase{"ThreeCharacters", "Q:x", true, ""},
                                           ProbeCase{"OtherMappedDrive", "Z:\\tmp", true, ""},
                                           ProbeCase{"LeadingBackslash", "\\data\\sales.", false,
                                                     "\\:"},
                                           ProbeCase{"DigitBeforeColon", "1:", false, "1:"},
                                           ProbeCase{"UnmappedDrive", "Y:\\x.", false, "Y:"},
                                           ProbeCase{"Empty", "", false, ":"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FreeDiskSpace, AFailingLibraryGivesMinusOneAndItsDescriptionFirst) {
  faults_.FailEveryCall(platform::FileOperation::kDiskSpaceFree,
                        platform::Error(48, "Error in loading DLL"));
  const std::string before = platform::Files().CurDir();

  EXPECT_EQ(GetFreeDiskSpace("Q:\\data\\sales."), -1);

  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, std::string("Error in loading DLL\n") + kText600 + "Q:");
  EXPECT_EQ(platform::Files().CurDir(), before);
}

TEST_F(FreeDiskSpace, ALibraryAnsweringMinusOneIsReportedWithoutADescription) {
  // Here the call succeeds but returns -1, so there is no error to describe and the message starts
  // with its newline.
  faults_.SetDiskSpaceFree(-1);
  EXPECT_EQ(GetFreeDiskSpace("Q:\\data\\sales."), -1);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, std::string("\n") + kText600 + "Q:");
}

// With the real services: the probe asks the filesystem of the path's own folder, not the
// drive's root. "Z:" is "/", and /proc below it is a filesystem without free space.
TEST(FreeDiskSpaceOnDisk, IsThatOfTheFilesystemHoldingThePath) {
  TempDrive drive;
  RecordingMessageBoxes boxes;
  EXPECT_EQ(GetFreeDiskSpace("Z:\\proc\\sales."), 0);
  // Shows that the 0 above belongs to /proc and is not what each path on Z: gets.
  EXPECT_GT(GetFreeDiskSpace("Z:\\sales."), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
}  // namespace quorrel::test
