/*
 * Checks a wrapper around the file services that can make a chosen operation fail, either at a
 * given call or at every call until cleared. The fixture puts the wrapper over a temporary drive's
 * services and installs it as what Files() returns, so the tests call Files() as ordinary code
 * would. A fault is given as a ready Error, which arrives unchanged, or as an errno, which is
 * turned into an error number with the path of the call. Calls without a fault pass through to the
 * drive, and each operation has its own call count.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/ErrorNumber.h"
#include "platform/files/FaultInjectingFileServices.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

using quorrel::test::RaisedBy;
using quorrel::test::TempDrive;

// Starts each test with a.mdb of four bytes, which is the length the FileLen checks expect.
class FaultInjection : public ::testing::Test {
 protected:
  // The wrapper is built from the drive's services, and the scope then makes it current for the
  // test.
  FaultInjection() : faults_(drive_.Services()), use_(faults_) {
    drive_.WriteFile("a.mdb", "AAAA");
  }

  // The order of these three members matters. They are built from top to bottom and destroyed in
  // reverse, so the wrapper stops being current before it goes away, and the drive outlives both.
  TempDrive drive_;
  FaultInjectingFileServices faults_;
  ScopedFileServices use_;
};

TEST_F(FaultInjection, TheNthCallFailsOnceAndTheOthersPass) {
  // Set to fail at call 3: calls 1 and 2 return 4, call 3 raises, and call 4 returns 4 again
  // because the fault is used up.
  faults_.FailCall(FileOperation::kFileLen, 3, Error(err::kDeviceIO));
  EXPECT_EQ(Files().FileLen("Q:\\a.mdb"), 4);
  EXPECT_EQ(Files().FileLen("Q:\\a.mdb"), 4);
  const auto error = RaisedBy([] { Files().FileLen("Q:\\a.mdb"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kDeviceIO);
  EXPECT_EQ(Files().FileLen("Q:\\a.mdb"), 4);
  // The failed call is counted too, which makes four.
  EXPECT_EQ(faults_.Calls(FileOperation::kFileLen), 4);
}

TEST_F(FaultInjection, CountingStartsWhenTheFaultIsSet) {
  // This copy comes before the fault is set and must not use up its call number. If it did, the
  // next copy would be call 2 and would pass.
  Files().FileCopy("Q:\\a.mdb", "Q:\\b.mdb");
  faults_.FailCall(FileOperation::kFileCopy, 1, ENOSPC);
  EXPECT_TRUE(RaisedBy([] { Files().FileCopy("Q:\\a.mdb", "Q:\\c.mdb"); }).has_value());
  EXPECT_FALSE(RaisedBy([] { Files().FileCopy("Q:\\a.mdb", "Q:\\c.mdb"); }).has_value());
}

TEST_F(FaultInjection, EveryCallFailsUntilCleared) {
  faults_.FailEveryCall(FileOperation::kKill, Error(err::kPermissionDenied, "no"));
  for (int i = 0; i < 3; ++i) {
    const auto error = RaisedBy([] { Files().Kill("Q:\\a.mdb"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Number(), err::kPermissionDenied);
    EXPECT_EQ(error->Description(), "no");
  }
  // The three failed calls never reached the disk, so the file is still there for this Kill to
  // delete.
  faults_.Clear();
  Files().Kill("Q:\\a.mdb");
  EXPECT_FALSE(std::filesystem::exists(drive_.HostPath("a.mdb")));
}

// The operation must be the one that the call performs; otherwise the fault never fires and no
// error is raised.
struct ErrnoCase {
  FileOperation operation;
  std::function<void()> call;
  int errnum;
  std::int32_t number;
};

// Adds the parameter through WithParamInterface because FaultInjection is already a Test;
// TestWithParam would bring in a second Test base.
class FaultFromErrno : public FaultInjection, public ::testing::WithParamInterface<ErrnoCase> {};

TEST_P(FaultFromErrno, ReachesTheCallerAsItsNumberAndTouchesNothing) {
  // Taken before the call, so the comparison at the end shows that the injected failure happened
  // instead of the operation and not after it.
  const auto before = quorrel::test::Snapshot(drive_.Root());
  faults_.FailCall(GetParam().operation, 1, GetParam().errnum);
  const auto error = RaisedBy(GetParam().call);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), GetParam().number) << error->Description();
  EXPECT_EQ(quorrel::test::Snapshot(drive_.Root()), before);
}

// Different errnos may share a number: EACCES, EISDIR and EROFS all arrive as kPathFileAccess.
INSTANTIATE_TEST_SUITE_P(
    Operations, FaultFromErrno,
    ::testing::Values(
        ErrnoCase{FileOperation::kFileCopy, [] { Files().FileCopy("Q:\\a.mdb", "Q:\\b.mdb"); },
                  ENOSPC, err::kDiskFull},
        ErrnoCase{FileOperation::kFileCopy, [] { Files().FileCopy("Q:\\a.mdb", "Q:\\b.mdb"); },
                  EACCES, err::kPathFileAccess},
        ErrnoCase{FileOperation::kRename, [] { Files().Rename("Q:\\a.mdb", "Q:\\b.mdb"); }, EEXIST,
                  err::kFileAlreadyExists},
        ErrnoCase{FileOperation::kRename, [] { Files().Rename("Q:\\a.mdb", "Q:\\b.mdb"); }, EISDIR,
                  err::kPathFileAccess},
        ErrnoCase{FileOperation::kKill, [] { Files().Kill("Q:\\a.mdb"); }, ENOENT,
                  err::kFileNotFound},
        ErrnoCase{FileOperation::kFileLen, [] { Files().FileLen("Q:\\a.mdb"); }, EIO,
                  err::kDeviceIO},
        ErrnoCase{FileOperation::kFileLenWithJournals,
                  [] { Files().FileLenWithJournals("Q:\\a.mdb"); }, EACCES, err::kPathFileAccess},
        ErrnoCase{FileOperation::kKill, [] { Files().Kill("Q:\\a.mdb"); }, EROFS,
                  err::kPathFileAccess},
        ErrnoCase{FileOperation::kChDrive, [] { Files().ChDrive("Q:"); }, ENODEV,
                  err::kDeviceUnavailable}));

TEST_F(FaultInjection, AnErrnoFaultNamesThePathOfTheCall) {
  faults_.FailCall(FileOperation::kFileCopy, 1, ENOSPC);
  const auto error = RaisedBy([] { Files().FileCopy("Q:\\a.mdb", "Q:\\b.mdb"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->Description().find("Q:\\a.mdb"), std::string::npos) << error->Description();
}

TEST_F(FaultInjection, FreeSpaceCanBeFixedOrFail) {
  faults_.SetDiskSpaceFree(12345);
  EXPECT_EQ(Files().DiskSpaceFree(), 12345);
  // A fault wins over the fixed value for its one call, and afterwards the fixed value is answered
  // again until Clear drops it as well.
  faults_.FailCall(FileOperation::kDiskSpaceFree, 1, Error(err::kFileNotFound, "no library"));
  // When nothing was raised, value_or supplies error number 0, so the comparison fails cleanly
  // instead of reading an empty optional.
  EXPECT_EQ(RaisedBy([] { Files().DiskSpaceFree(); }).value_or(Error(0)).Number(),
            err::kFileNotFound);
  EXPECT_EQ(Files().DiskSpaceFree(), 12345);
  faults_.Clear();
  EXPECT_EQ(Files().DiskSpaceFree(), drive_.Services().DiskSpaceFree());
}

TEST_F(FaultInjection, BothFormsOfFreeSpaceAreFixedAndFailedTogether) {
  faults_.SetDiskSpaceFree(777);
  EXPECT_EQ(Files().DiskSpaceFree("Q:\\a."), 777);
  faults_.FailCall(FileOperation::kDiskSpaceFree, 1, Error(48, "no library"));
  EXPECT_EQ(RaisedBy([] { Files().DiskSpaceFree("Q:\\a."); }).value_or(Error(0)).Number(), 48);
  faults_.Clear();
  EXPECT_GT(Files().DiskSpaceFree("Q:\\a."), 0);
  // The fixed, the failed and the real answer make three calls, so Clear removes faults and fixed
  // values but keeps the counts.
  EXPECT_EQ(faults_.Calls(FileOperation::kDiskSpaceFree), 3);
}

TEST_F(FaultInjection, TheLengthWithJournalsIsPassedOn) {
  drive_.WriteFile("a.mdb-wal", "WW");
  // Four bytes of a.mdb and two of its -wal file.
  EXPECT_EQ(Files().FileLenWithJournals("Q:\\a.mdb"), 6);
}

TEST_F(FaultInjection, AFaultOnOneOperationLeavesTheOthers) {
  // The fault stays on Rename throughout, while the calls below must reach the drive's own
  // services, including those that set and read the current drive.
  faults_.FailEveryCall(FileOperation::kRename, EACCES);
  EXPECT_EQ(Files().FileLen("Q:\\a.mdb"), 4);
  EXPECT_TRUE(Files().Exists("Q:\\a.mdb"));
  EXPECT_EQ(Files().CurDir(), "Q:\\");
  Files().ChDrive("Z");
  EXPECT_EQ(Files().CurDir().substr(0, 3), "Z:\\");
  // The wrapper keeps the lookup that ignores case: A.MDB leads to the host file a.mdb.
  EXPECT_EQ(Files().HostPath("Q:\\A.MDB"), drive_.HostPath("a.mdb"));
}

TEST_F(FaultInjection, ACallNumberBelowOneIsRefused) {
  // Call numbers start at 1. Zero is refused when the fault is set, since no call could ever match
  // it.
  const auto error = RaisedBy([&] { faults_.FailCall(FileOperation::kKill, 0, EIO); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kInvalidProcedureCall);
}

}  // namespace
}  // namespace platform
