// Directory syncs: one rule for a filesystem that cannot sync a directory (EINVAL is taken as
// done), and a sync that fails after a change took effect says that the change was made.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/ErrorNumber.h"
#include "platform/files/FileServices.h"
#include "platform/files/HostFaults.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using host::HostCall;
using host::ScopedHostFaults;
using quorrel::test::RaisedBy;
using quorrel::test::TempDrive;

// One operation to put through a failing directory sync. The act runs twice in a test, first on a
// rehearsal drive and then on the fixture's drive, so it takes the drive as an argument instead of
// capturing one.
struct DurableCase {
  const char* name;
  std::function<void(TempDrive&)> act;
  // What the failure must say was done, and what must be on disk after it.
  std::string done;
  // Looks at the disk after the error, so a case passes when the change stayed in place although
  // the caller was told of a failure.
  std::function<bool(const TempDrive&)> tookEffect;
};

// Gives a.mdb a journal and b.mdb none. Each operation thus has a second file to carry along, and
// a journal beside b.mdb afterwards can have come from nowhere but the copy.
class ChangeThenFailedSync : public ::testing::TestWithParam<DurableCase> {
 protected:
  void SetUp() override {
    drive_.WriteFile("d\\a.mdb", "new");
    drive_.WriteFile("d\\a.mdb-journal", "new journal");
    drive_.WriteFile("d\\b.mdb", "old");
  }
  TempDrive drive_;
};

// The last directory sync of each operation is the one that follows its last change.
TEST_P(ChangeThenFailedSync, SaysTheChangeWasMadeButIsNotDurable) {
  // How many directory syncs the operation makes. It is measured, not written down, so the test
  // holds when an operation gains or loses a sync.
  int syncs = 0;
  {
    // The rehearsal starts from the same three files as SetUp; if the two differed, the count
    // could be wrong for the real run. The block ends the counting hook before the failing one is
    // installed.
    TempDrive rehearsal;
    rehearsal.WriteFile("d\\a.mdb", "new");
    rehearsal.WriteFile("d\\a.mdb-journal", "new journal");
    rehearsal.WriteFile("d\\b.mdb", "old");
    // A hook that returns 0 lets the host call go ahead, while an errno value makes it fail with
    // that error. This one just counts.
    const ScopedHostFaults count([&syncs](HostCall kind, const fs::path&) {
      syncs += kind == HostCall::kSyncDirectory ? 1 : 0;
      return 0;
    });
    GetParam().act(rehearsal);
  }
  // With a count of zero the hook below would never match and no failure would be injected, so the
  // test stops here.
  ASSERT_GT(syncs, 0);
  int seen = 0;
  const ScopedHostFaults failLast([&](HostCall kind, const fs::path&) {
    // The && skips the increment for other host calls, so seen numbers the directory syncs alone.
    // With syncs at 2, the first sync makes seen 1 and passes, and the second makes it 2 and gets
    // EIO.
    return kind == HostCall::kSyncDirectory && ++seen == syncs ? EIO : 0;
  });
  const std::optional<Error> error = RaisedBy([&] { GetParam().act(drive_); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kDeviceIO);
  // The message is matched whole: the kind of error, the change that was made, and then the cause.
  EXPECT_EQ(error->Description(), "Device I/O error: " + drive_.Path(GetParam().done) +
                                      ", but the change could not be made durable "
                                      "(Input/output error)");
  EXPECT_TRUE(GetParam().tookEffect(drive_));
}

// Rename and Kill are reported under the database's own name, but FileCopy under the journal's,
// because the sync that fails there is the one after the journal was copied.
INSTANTIATE_TEST_SUITE_P(
    Operations, ChangeThenFailedSync,
    ::testing::Values(DurableCase{"Rename",
                                  [](TempDrive& drive) {
                                    Files().Rename(drive.Path("d\\a.mdb"), drive.Path("d\\c.mdb"));
                                  },
                                  "d\\a.mdb was renamed",
                                  [](const TempDrive& drive) {
                                    return drive.ReadFile("d\\c.mdb") == "new" &&
                                           drive.ReadFile("d\\c.mdb-journal") == "new journal" &&
                                           !fs::exists(drive.HostPath("d/a.mdb"));
                                  }},
                      DurableCase{"Kill",
                                  [](TempDrive& drive) { Files().Kill(drive.Path("d\\a.mdb")); },
                                  "d\\a.mdb was deleted",
                                  [](const TempDrive& drive) {
                                    return !fs::exists(drive.HostPath("d/a.mdb")) &&
                                           !fs::exists(drive.HostPath("d/a.mdb-journal"));
                                  }},
                      DurableCase{"FileCopy",
                                  [](TempDrive& drive) {
                                    Files().FileCopy(drive.Path("d\\a.mdb"),
                                                     drive.Path("d\\b.mdb"));
                                  },
                                  "d\\b.mdb-journal was copied",
                                  [](const TempDrive& drive) {
                                    return drive.ReadFile("d\\b.mdb") == "new" &&
                                           drive.ReadFile("d\\b.mdb-journal") == "new journal";
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A filesystem that cannot sync directories answers EINVAL: every operation is done all the
// same, while any other failure of the same sync is an error.
TEST(DirectorySync, EinvalIsToleratedAndNothingElseIs) {
  // Both rounds run the same three operations and differ in nothing but the errno that the sync
  // returns.
  for (const int errnum : {EINVAL, EIO}) {
    SCOPED_TRACE(errnum);
    TempDrive drive;
    drive.WriteFile("a.mdb", "a");
    // Fails all directory syncs, unlike the test above, which fails just the last one.
    const ScopedHostFaults hook([errnum](HostCall kind, const fs::path&) {
      return kind == HostCall::kSyncDirectory ? errnum : 0;
    });
    const auto copy = RaisedBy([&] { Files().FileCopy(drive.Path("a.mdb"), drive.Path("b.mdb")); });
    const auto rename = RaisedBy([&] { Files().Rename(drive.Path("b.mdb"), drive.Path("c.mdb")); });
    const auto kill = RaisedBy([&] { Files().Kill(drive.Path("a.mdb")); });
    // An error is expected exactly when the errno is not EINVAL: false in the first round, true in
    // the second.
    EXPECT_EQ(copy.has_value(), errnum != EINVAL);
    EXPECT_EQ(rename.has_value(), errnum != EINVAL);
    EXPECT_EQ(kill.has_value(), errnum != EINVAL);
  }
}

}  // namespace
}  // namespace platform
