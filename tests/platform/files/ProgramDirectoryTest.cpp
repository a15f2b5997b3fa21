/*
 * Checks that the program directory is the running executable's own, that its drive form leads
 * back to the same host path, and that scoped replacements nest and undo themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/FileServices.h"
#include "platform/files/ProgramDirectory.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

using quorrel::test::TempDrive;

TEST(ProgramDirectory, IsTheDirectoryOfTheRunningExecutable) {
  EXPECT_EQ(std::filesystem::canonical(ProgramHostDirectory()),
            std::filesystem::canonical(QUORREL_TEST_BINARY_DIR));
}

TEST(ProgramDirectory, IsGivenInDriveForm) {
  TempDrive drive;
  EXPECT_EQ(Files().HostPath(ProgramDirectory()), ProgramHostDirectory());
  // Skips the letter itself, since the drive that covers the build directory may vary.
  EXPECT_EQ(ProgramDirectory().substr(1, 2), ":\\");
}

TEST(ProgramDirectory, CanBeSetForATestAndIsPutBack) {
  const std::filesystem::path real = ProgramHostDirectory();
  TempDrive drive;
  drive.MakeDirectory("Program Files/Quorrel");
  {
    ScopedProgramDirectory program(drive.HostPath("Program Files/Quorrel"));
    EXPECT_EQ(ProgramDirectory(), "Q:\\Program Files\\Quorrel");
    {
      ScopedProgramDirectory root(drive.Root());
      // A drive's root keeps its trailing backslash; a deeper folder has none.
      EXPECT_EQ(ProgramDirectory(), "Q:\\");
    }
    EXPECT_EQ(ProgramDirectory(), "Q:\\Program Files\\Quorrel");
  }
  EXPECT_EQ(ProgramHostDirectory(), real);
}

}  // namespace
}  // namespace platform
