// Log-on of the default workspace against the workgroup information file.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/ErrorNumber.h"
#include "platform/engine/WorkgroupFile.h"
#include "tests/platform/engine/cursor/EngineTestSupport.h"

namespace quorrel::test {
namespace {

namespace err = platform::err;
using platform::WorkgroupFile;

// One way to upset or vary the fixture's log-on. The arrange step changes the engine's settings or
// the file on the drive before anything has used the workspace.
struct LogOnCase {
  const char* name;
  std::function<void(ControlDatabaseFixture&)> arrange;
  int error;  // 0: the log-on succeeds
};

class LogOn : public ::testing::TestWithParam<LogOnCase> {
 protected:
  ControlDatabaseFixture fixture_;
};

// The fixture is built with settings that work, so a case with an empty arrange step succeeds and
// each other case differs from it by one change.
TEST_P(LogOn, AcceptsOnlyAKnownUserWithTheRightPassword) {
  GetParam().arrange(fixture_);
  platform::Workspace& workspace = platform::DBEngine().Workspaces(0);
  EXPECT_EQ(ErrorOf([&] { workspace.LogOn(); }), GetParam().error);
  // A refused log-on must also leave the workspace not logged on, not merely report its error.
  EXPECT_EQ(workspace.LoggedOn(), GetParam().error == 0);
}

// Overwrites the workgroup file where the engine already expects it, so the setting stays right
// and only the contents are wrong.
void ReplaceWorkgroupFile(ControlDatabaseFixture& f, const std::string& contents) {
  f.Drive().WriteFile("Quorrel\\System.mdw", contents);
}

// User names and the file's name match in any case, passwords only exactly. An unknown user and a
// wrong password give the same error, so the error does not tell which was wrong. A file that is
// absent, on an unmapped drive, empty, or not a workgroup file is reported as missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogOn,
    ::testing::Values(
        LogOnCase{"RightPassword", [](ControlDatabaseFixture&) {}, 0},
        LogOnCase{"UserNameInAnotherCase",
                  [](ControlDatabaseFixture& f) { f.Engine().SetDefaultUser("TEST USER"); }, 0},
        LogOnCase{"WorkgroupFileNamedInAnotherCase",
                  [](ControlDatabaseFixture& f) {
                    f.Engine().SetSystemDB(f.ProgramDirectory() + "\\system.MDW");
                  },
                  0},
        LogOnCase{"WrongPassword",
                  [](ControlDatabaseFixture& f) { f.Engine().SetDefaultPassword("wrong"); },
                  err::kInvalidAccount},
        LogOnCase{
            "PasswordInAnotherCase",
            [](ControlDatabaseFixture& f) { f.Engine().SetDefaultPassword("FIXTURE-PASSWORD"); },
            err::kInvalidAccount},
        LogOnCase{"EmptyPassword",
                  [](ControlDatabaseFixture& f) { f.Engine().SetDefaultPassword(""); },
                  err::kInvalidAccount},
        LogOnCase{"UnknownUser",
                  [](ControlDatabaseFixture& f) { f.Engine().SetDefaultUser("Admin"); },
                  err::kInvalidAccount},
        LogOnCase{"MissingWorkgroupFile",
                  [](ControlDatabaseFixture& f) {
                    f.Engine().SetSystemDB(f.ProgramDirectory() + "\\Nowhere.mdw");
                  },
                  err::kWorkgroupFileMissing},
        LogOnCase{"NoWorkgroupFileSet",
                  [](ControlDatabaseFixture& f) { f.Engine().SetSystemDB(""); },
                  err::kWorkgroupFileMissing},
        LogOnCase{"UnmappedDrive",
                  [](ControlDatabaseFixture& f) { f.Engine().SetSystemDB("K:\\System.mdw"); },
                  err::kWorkgroupFileMissing},
        LogOnCase{"AnotherDatabaseAsWorkgroupFile",
                  [](ControlDatabaseFixture& f) { f.Engine().SetSystemDB(f.ControlDatabase()); },
                  err::kWorkgroupFileMissing},
        LogOnCase{"TextAsWorkgroupFile",
                  [](ControlDatabaseFixture& f) { ReplaceWorkgroupFile(f, "Test User=x\n"); },
                  err::kWorkgroupFileMissing},
        LogOnCase{"EmptyWorkgroupFile",
                  [](ControlDatabaseFixture& f) { ReplaceWorkgroupFile(f, ""); },
                  err::kWorkgroupFileMissing}),
    [](const auto& info) { return std::string(info.param.name); });

// OpenDatabase logs on by itself: no call to LogOn is made here. The first failure must not stick
// to the workspace, or the corrected password would never be tried.
TEST(LogOnRetry, AFailedLogOnIsTriedAgainAtTheNextUse) {
  ControlDatabaseFixture fixture;
  fixture.Engine().SetDefaultPassword("wrong");
  // The same workspace object is used before and after the correction, so the second attempt
  // cannot succeed merely by getting a new one.
  platform::Workspace& workspace = platform::DBEngine().Workspaces(0);
  EXPECT_EQ(ErrorOf([&] { workspace.OpenDatabase(fixture.ControlDatabase()); }),
            err::kInvalidAccount);
  fixture.Engine().SetDefaultPassword(ControlDatabaseFixture::kPassword);
  EXPECT_EQ(workspace.OpenDatabase(fixture.ControlDatabase()).OpenRecordset("tblLog").RecordCount(),
            0);
  EXPECT_TRUE(workspace.LoggedOn());
}

// Comparing addresses shows that both routes reach one and the same workspace, not two equal ones.
// Index 1 is just past the end and -1 just before the start; both are refused as items not found.
TEST(Workspaces, OnlyTheDefaultWorkspaceExists) {
  ControlDatabaseFixture fixture;
  EXPECT_EQ(&fixture.Engine().Workspaces(0), &platform::DBEngine().Workspaces(0));
  EXPECT_EQ(ErrorOf([&] { fixture.Engine().Workspaces(1); }), err::kItemNotFound);
  EXPECT_EQ(ErrorOf([&] { fixture.Engine().Workspaces(-1); }), err::kItemNotFound);
}

// Looks at the stored password in two ways: the hash column by SQL, and the raw bytes of the whole
// file, which would also show a copy left outside that column.
TEST(WorkgroupFileStore, KeepsOnlyAnArgon2idHash) {
  ControlDatabaseFixture fixture;
  const auto file = fixture.HostProgramDirectory() / "System.mdw";
  const std::string hash = SqlValue(file, "SELECT PasswordHash FROM Users");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  const std::string bytes = fixture.Drive().ReadFile("Quorrel\\System.mdw");
  // A search in empty text finds nothing, so without this check a failed read would pass the next
  // one.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(ControlDatabaseFixture::kPassword), std::string::npos);
}

TEST(WorkgroupFileStore, ChangesAPasswordOnlyWhenTheWholeChangeSucceeds) {
  ControlDatabaseFixture fixture;
  const auto file = fixture.HostProgramDirectory() / "System.mdw";
  const auto cost = WorkgroupFile::HashCost::Minimum;
  {
    // The inner block closes this writable store before the file is opened again below, so the
    // checks read what was really kept.
    WorkgroupFile workgroup = WorkgroupFile::Open(file, true);
    EXPECT_EQ(ErrorOf([&] {
                // The last argument runs as part of the change. Its error 57 must come out of
                // SetPassword unchanged and must undo the new password, as the two Verify calls
                // after the block show.
                workgroup.SetPassword("Test User", "never stored", cost,
                                      [] { throw platform::Error(57, "the other store failed"); });
              }),
              57);
    EXPECT_EQ(ErrorOf([&] { workgroup.SetPassword("Nobody", "x", cost); }), err::kInvalidAccount);
  }
  EXPECT_TRUE(WorkgroupFile::Open(file).Verify("Test User", ControlDatabaseFixture::kPassword));
  EXPECT_FALSE(WorkgroupFile::Open(file).Verify("Test User", "never stored"));

  // The name in another case finds the same user. The temporary store is gone at the end of the
  // statement, before Verify opens the file afresh.
  WorkgroupFile::Open(file, true).SetPassword("test user", "next", cost);
  EXPECT_TRUE(WorkgroupFile::Open(file).Verify("Test User", "next"));
  EXPECT_FALSE(WorkgroupFile::Open(file).Verify("Test User", ControlDatabaseFixture::kPassword));
}

TEST(WorkgroupFileStore, RefusesToOverwriteAndToAddAUserTwice) {
  ControlDatabaseFixture fixture;
  const auto file = fixture.HostProgramDirectory() / "System.mdw";
  EXPECT_EQ(ErrorOf([&] { WorkgroupFile::Create(file); }), err::kDatabaseExists);
  EXPECT_EQ(
      ErrorOf([&] {
        // A name that differs only in case counts as the same user, so this is a duplicate and not
        // a second entry.
        WorkgroupFile::Open(file, true).AddUser("TEST USER", "x", WorkgroupFile::HashCost::Minimum);
      }),
      err::kDuplicateKey);
  // The old password still works, so neither refused call replaced the file or the user's hash.
  EXPECT_TRUE(WorkgroupFile::Open(file).Verify("Test User", ControlDatabaseFixture::kPassword));
}

}  // namespace
}  // namespace quorrel::test
