// Where an installed program keeps its program directory, and how its first run makes it,
// on fake install layouts in a temporary directory with the environment set per test (each
// test runs in a process of its own).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/files/Settings.h"
#include "tests/support/TempDrive.h"
#include "tools/InstalledProgramDirectory.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;
using platform::WorkgroupFile;

// Sets or unsets one environment variable, putting the old value back at the end.
class ScopedVariable {
 public:
  // A null value unsets the variable, while an empty string sets it to empty; the tests tell the
  // two apart. Only the pointer to the name is kept, so the name must outlive the object, as a
  // literal does.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied because a later setenv or unsetenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name))
      previous_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // A variable that was unset at the start is unset again, not left empty. Objects nested on one
  // name unwind to the first value, since the last one made is destroyed first.
  ~ScopedVariable() {
    if (previous_)
      ::setenv(name_, previous_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The unnamed stream is closed at the end of this statement, so the text is in the file when
  // Write returns. An existing file is replaced.
  std::ofstream(file, std::ios::binary) << text;
}

// A temporary drive holding an installed layout, prefix/bin and prefix/share/quorrel with a
// help file, and a home directory; XDG_DATA_HOME unset and HOME the home directory.
class InstalledLayout : public ::testing::Test {
 protected:
  // home/me is created but nothing below it, so a first run has to make .local/share/quorrel
  // itself.
  InstalledLayout() {
    drive_.MakeDirectory("prefix/bin");
    Write(Shared() / "QUORREL.HLP", "[contents]\nTitle: shipped\n");
    drive_.MakeDirectory("home/me");
  }

  fs::path Bin() const { return drive_.HostPath("prefix/bin"); }
  fs::path Shared() const { return drive_.HostPath("prefix/share/quorrel"); }
  fs::path UserDirectory() const { return drive_.HostPath("home/me/.local/share/quorrel"); }

  // Must stay before home_, whose initialiser asks it for a path. Members are destroyed in
  // reverse, so both variables have their old values back before the directory is removed.
  TempDrive drive_;
  ScopedVariable noDataHome_{"XDG_DATA_HOME", nullptr};
  ScopedVariable home_{"HOME", drive_.HostPath("home/me").c_str()};
};

TEST_F(InstalledLayout, UserDataDirectoryFollowsTheXdgRule) {
  // An absolute XDG_DATA_HOME wins, even without HOME. An empty or relative one counts as unset,
  // and HOME decides; a relative HOME does not count either, so the last two cases expect an
  // error.
  struct Case {
    const char* dataHome;
    const char* home;
    const char* expected;  // nullptr: 76
  } const cases[] = {
      {"/data/me", "/home/me", "/data/me/quorrel"},
      {nullptr, "/home/me", "/home/me/.local/share/quorrel"},
      {"", "/home/me", "/home/me/.local/share/quorrel"},
      {"relative/data", "/home/me", "/home/me/.local/share/quorrel"},
      {"/data/me", nullptr, "/data/me/quorrel"},
      {nullptr, nullptr, nullptr},
      {"relative/data", "relative/home", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.dataHome ? c.dataHome : "(unset)") +
                 " HOME=" + (c.home ? c.home : "(unset)"));
    // These override the fixture's values for one pass of the loop and put them back at its end,
    // so no case sees the settings of another.
    ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
    ScopedVariable home("HOME", c.home);
    if (c.expected) {
      EXPECT_EQ(InstalledProgramDirectory::UserDataDirectory(), fs::path(c.expected));
    } else {
      try {
        InstalledProgramDirectory::UserDataDirectory();
        // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
        // remaining cases still run.
        ADD_FAILURE() << "no error";
      } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), 76);
      }
    }
  }
}

TEST_F(InstalledLayout, OnlyAnInstalledOrUnwritableExecutableDirectoryMovesTheProgramDirectory) {
  drive_.MakeDirectory("build/bin");
  drive_.MakeDirectory("other/bin");
  drive_.MakeDirectory("other/share");
  drive_.MakeDirectory("tree/tools");
  drive_.MakeDirectory("tree/share/quorrel");
  // Write makes files/share a directory and quorrel in it a plain file, so the path exists but is
  // of the wrong kind.
  Write(drive_.HostPath("files/share/quorrel"), "a file, not the shared directory");
  drive_.MakeDirectory("files/bin");

  struct Case {
    const char* executableDirectory;
    bool moved;
  } const cases[] = {
      {"prefix/bin", true},   // the package's layout
      {"build/bin", false},   // a build's program directory
      {"other/bin", false},   // bin without share/quorrel beside it
      {"tree/tools", false},  // share/quorrel beside a directory that is not bin
      {"files/bin", false},   // share/quorrel is not a directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executableDirectory);
    const fs::path executableDirectory = drive_.HostPath(c.executableDirectory);
    const auto place = InstalledProgramDirectory::Find(executableDirectory);
    // Resolve has to agree with Find: the user's directory when the program directory moves, else
    // the executable's directory unchanged.
    EXPECT_EQ(InstalledProgramDirectory::Resolve(executableDirectory),
              c.moved ? UserDirectory() : executableDirectory);
    ASSERT_EQ(place.has_value(), c.moved);
    if (place) {
      EXPECT_EQ(place->programDirectory, UserDirectory());
      EXPECT_EQ(place->sharedFiles, Shared());
    }
  }
}

TEST_F(InstalledLayout, AnExecutableDirectoryTheUserMayNotWriteMovesTheProgramDirectory) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root may write any directory";
  drive_.MakeDirectory("readonly");
  // Written while the directory still allows it: mode 0555 takes write permission from everyone,
  // the owner included. TempDrive gives it back to the owner before removing the tree.
  Write(drive_.HostPath("readonly/QUORREL.HLP"), "beside the executable");
  ::chmod(drive_.HostPath("readonly").c_str(), 0555);
  const auto place = InstalledProgramDirectory::Find(drive_.HostPath("readonly"));
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->programDirectory, UserDirectory());
  // This layout has no share/quorrel, so the executable's own directory is the source of the
  // shipped files.
  EXPECT_EQ(place->sharedFiles, drive_.HostPath("readonly"));
}

TEST_F(InstalledLayout, FirstRunMakesACompleteOwnerOnlyProgramDirectoryAndNamesIt) {
  // Taken before the object exists, to compare with the directory in force after the inner block,
  // when its destructor has run.
  const fs::path before = platform::ProgramHostDirectory();
  {
    const InstalledProgramDirectory installed(Bin(), WorkgroupFile::HashCost::Minimum);
    ASSERT_TRUE(installed.Used().has_value());
    EXPECT_EQ(platform::ProgramHostDirectory(), UserDirectory());
    for (const char* name : {"Files.mdb", "System.mdw", "Quorrel.ini", "Sample.mdb"})
      EXPECT_TRUE(fs::is_regular_file(UserDirectory() / name)) << name;
    EXPECT_EQ(Read(UserDirectory() / "QUORREL.HLP"), Read(Shared() / "QUORREL.HLP"));
    // The settings hold the password: neither they nor the directory are anyone else's.
    for (const fs::path& path :
         {UserDirectory(), UserDirectory() / "Quorrel.ini", UserDirectory() / "System.mdw"}) {
      struct stat status {};
      ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
      // The mask 077 keeps the bits of group and others: 0600 & 077 is 0 and passes, 0644 & 077 is
      // 044 and fails.
      EXPECT_EQ(status.st_mode & 077, 0u) << path;
    }
    EXPECT_FALSE(platform::Settings::Load(UserDirectory()).DefaultPassword().empty());
  }
  EXPECT_EQ(platform::ProgramHostDirectory(), before);
}

TEST_F(InstalledLayout, LaterRunsKeepTheUsersFilesAndRefreshOnlyTheHelpFile) {
  { const InstalledProgramDirectory first(Bin(), WorkgroupFile::HashCost::Minimum); }
  // The first object is already destroyed, so this is the list as that run left it; the second run
  // must keep the same bytes.
  const std::string list = Read(UserDirectory() / "Files.mdb");
  // A user who removed the sample keeps it removed; a newer package brings its help.
  fs::remove(UserDirectory() / "Sample.mdb");
  Write(Shared() / "QUORREL.HLP", "[contents]\nTitle: upgraded\n");

  const InstalledProgramDirectory second(Bin(), WorkgroupFile::HashCost::Minimum);
  EXPECT_EQ(Read(UserDirectory() / "Files.mdb"), list);
  EXPECT_FALSE(fs::exists(UserDirectory() / "Sample.mdb"));
  EXPECT_EQ(Read(UserDirectory() / "QUORREL.HLP"), "[contents]\nTitle: upgraded\n");
  for (const auto& entry : fs::directory_iterator(UserDirectory()))
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
        << "leftover " << entry.path();
}

TEST_F(InstalledLayout, HelpFileIsCopiedOnlyWhenMissingOrDifferent) {
  // Built by hand to try RefreshHelpFile alone, without the rest of a first run, which is why the
  // user's directory is made here.
  const InstalledProgramDirectory::Place place{UserDirectory(), Shared()};
  fs::create_directories(UserDirectory());
  EXPECT_TRUE(InstalledProgramDirectory::RefreshHelpFile(place));
  EXPECT_FALSE(InstalledProgramDirectory::RefreshHelpFile(place));
  // A help file spelt in another case is the same file, replaced under its own name.
  fs::rename(UserDirectory() / "QUORREL.HLP", UserDirectory() / "quorrel.hlp");
  // Different contents call for a new copy. The checks below show that it went into the existing
  // lower-case name and made no second file.
  Write(UserDirectory() / "quorrel.hlp", "edited");
  EXPECT_TRUE(InstalledProgramDirectory::RefreshHelpFile(place));
  EXPECT_EQ(Read(UserDirectory() / "quorrel.hlp"), Read(Shared() / "QUORREL.HLP"));
  EXPECT_FALSE(fs::exists(UserDirectory() / "QUORREL.HLP"));
  // Nothing shipped: nothing copied, no error, the existing file left alone.
  fs::remove(Shared() / "QUORREL.HLP");
  EXPECT_FALSE(InstalledProgramDirectory::RefreshHelpFile(place));
  EXPECT_TRUE(fs::exists(UserDirectory() / "quorrel.hlp"));
}

TEST_F(InstalledLayout, AnExecutableDirectoryThatIsTheProgramDirectoryChangesNothing) {
  drive_.MakeDirectory("build/bin");
  const fs::path before = platform::ProgramHostDirectory();
  const InstalledProgramDirectory notInstalled(drive_.HostPath("build/bin"),
                                               WorkgroupFile::HashCost::Minimum);
  EXPECT_FALSE(notInstalled.Used().has_value());
  EXPECT_EQ(platform::ProgramHostDirectory(), before);
  // Neither the user's directory nor the build's own may gain anything from an object that found
  // nothing to move.
  EXPECT_FALSE(fs::exists(UserDirectory()));
  EXPECT_TRUE(fs::is_empty(drive_.HostPath("build/bin")));
}

}  // namespace
}  // namespace quorrel::test
