// The run never deletes the last good copy of a file: a rename that did not take place gets
// no "Ok" row, the copies stay until the listed name holds a sound database, and names that
// are not the user's regular files are refused before anything is copied.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/core/ErrorNumber.h"
#include "tests/run/RunFixture.h"

namespace quorrel::test {
namespace {

using platform::FileOperation;

constexpr const char* kSummaryOfOne = "There were 1 error(s) click next to view the log file ?";

class DataSafety : public RunTest {
 protected:
  // The rows of every file under `stem` + each suffix that exists, added up.
  std::int64_t RowsUnderAnyName(const std::string& stem) {
    std::int64_t most = 0;
    for (const char* suffix : {"mdb", "RVB", "APB", "CRB"}) {
      if (Exists(stem + suffix))
        most = std::max(most, RowsIn(stem + suffix));
    }
    return most;
  }
};

// The compacted file disappears just before the second rename (another program removed it):
// the rename finds no file, its row says so, and neither the set-aside original nor the backup
// is deleted, since the listed name holds nothing.
TEST_F(DataSafety, ACompactedFileThatVanishesBeforeTheSwapKeepsBothCopies) {
  const std::string name = MakeDatabase("data\\sales.mdb");
  List(name);
  BindData1();
  window_.onStepText = [&](const std::string& text) {
    if (text == "Renaming Q:\\data\\sales.APB with MDB exenstion")
      std::filesystem::remove(fixture_.Drive().HostPath("data/sales.APB"));
  };

  Run();

  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].action.rfind("Renaming Q:\\data\\sales.APB with MDB exenstion ERROR: ", 0), 0u)
      << rows[3].action;
  EXPECT_EQ(rows[3].outcome, "Error");
  EXPECT_EQ(rows[4].fileName, name);
  EXPECT_EQ(rows[4].outcome, "Error");
  EXPECT_NE(rows[4].action.find("Deleting Q:\\data\\sales.CRB ERROR: The listed name"),
            std::string::npos)
      << rows[4].action;
  EXPECT_EQ(RowsIn("Q:\\data\\sales.CRB"), 300);
  EXPECT_EQ(RowsIn("Q:\\data\\sales.RVB"), 300);
  // The rename (53) and the verification are counted.
  EXPECT_EQ(MessageTexts().back(), "There were 2 error(s) click next to view the log file ?");
}

struct RenameCase {
  const char* name;
  int nthRename;
  const char* failedRow;  // the step text of the rename whose row turns into an error row
};

class DataSafetyRename : public DataSafety, public ::testing::WithParamInterface<RenameCase> {};

// A rename that reports "file not found" although nothing moved: no "Ok" row for it, and no
// copy deleted while the listed name does not hold the maintained database.
TEST_P(DataSafetyRename, ThatFailsWithFileNotFoundWritesAnErrorRowAndLosesNothing) {
  const std::string name = MakeDatabase("data\\sales.mdb");
  List(name);
  BindData1();
  faults_.FailCall(FileOperation::kRename, GetParam().nthRename, ENOENT);

  Run();

  bool found = false;
  for (const LogRow& row : LogRows()) {
    if (row.action.rfind(GetParam().failedRow, 0) == 0) {
      found = true;
      EXPECT_EQ(row.outcome, "Error") << row.action;
      EXPECT_NE(row.action.find(" ERROR: "), std::string::npos) << row.action;
    }
    EXPECT_FALSE(row.outcome == "Ok" && row.action == "Rename new file to orginal file name" &&
                 GetParam().nthRename == 2);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(RowsUnderAnyName("Q:\\data\\sales."), 300);
  EXPECT_TRUE(Exists("Q:\\data\\sales.RVB"));
}

INSTANTIATE_TEST_SUITE_P(
    Renames, DataSafetyRename,
    ::testing::Values(RenameCase{"First", 1, "Renaming Q:\\data\\sales.mdb with CRB exenstion"},
                      RenameCase{"Second", 2, "Renaming Q:\\data\\sales.APB with MDB exenstion"}),
    [](const auto& info) { return info.param.name; });

struct RefusedCase {
  const char* name;
  // Makes the listed name what the case is about; returns the listed name.
  std::function<std::string(DataSafety&, ControlDatabaseFixture&)> make;
  std::int32_t number;
  const char* says;  // part of the error row's reason
};

class DataSafetyRefused : public DataSafety, public ::testing::WithParamInterface<RefusedCase> {
 public:
  ControlDatabaseFixture& Fixture() { return fixture_; }
  std::string Make(const std::string& name) { return MakeDatabase(name); }
};

// A name that is not a regular file of the user's gets its error row, nothing is copied or
// opened under it, and the next file is maintained as usual.
TEST_P(DataSafetyRefused, NamesAreRefusedBeforeAnythingIsCopiedAndTheNextFileIsMaintained) {
  const std::string refused = GetParam().make(*this, fixture_);
  const std::string good = MakeDatabase("data\\good.mdb");
  List(refused);
  List(good);
  BindData1();
  const std::string stem = refused.substr(0, refused.size() - 3);

  Run();

  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].fileName, refused);
  EXPECT_EQ(rows[0].outcome, "Error");
  EXPECT_NE(rows[0].action.find(GetParam().says), std::string::npos) << rows[0].action;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].fileName, good);
    EXPECT_EQ(rows[i].outcome, "Ok");
  }
  EXPECT_FALSE(Exists(stem + "RVB"));
  EXPECT_EQ(MessageTexts().back(), kSummaryOfOne);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DataSafetyRefused,
    ::testing::Values(
        RefusedCase{"SymbolicLink",
                    [](DataSafety& t, ControlDatabaseFixture& f) {
                      static_cast<DataSafetyRefused&>(t).Make("data\\target.mdb");
                      std::filesystem::create_symlink(f.Drive().HostPath("data/target.mdb"),
                                                      f.Drive().HostPath("data/link.mdb"));
                      return std::string("Q:\\data\\link.mdb");
                    },
                    platform::err::kPathFileAccess, "is a symbolic link, not a file"},
        RefusedCase{"NamedPipe",
                    [](DataSafety&, ControlDatabaseFixture& f) {
                      f.Drive().MakeDirectory("data");
                      ::mkfifo(f.Drive().HostPath("data/pipe.mdb").c_str(), 0600);
                      return std::string("Q:\\data\\pipe.mdb");
                    },
                    platform::err::kPathFileAccess, "is a named pipe, not a file"},
        RefusedCase{"Socket",
                    [](DataSafety&, ControlDatabaseFixture& f) {
                      f.Drive().MakeDirectory("data");
                      const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
                      sockaddr_un address{};
                      address.sun_family = AF_UNIX;
                      const std::string path = f.Drive().HostPath("data/sock.mdb").string();
                      std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
                      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
                      ::close(listener);  // the name stays
                      return std::string("Q:\\data\\sock.mdb");
                    },
                    platform::err::kPathFileAccess, "is a socket, not a file"},
        RefusedCase{
            "Device",
            [](DataSafety&, ControlDatabaseFixture&) { return std::string("Z:\\dev\\zero"); },
            platform::err::kPathFileAccess, "is a device, not a file"},
        RefusedCase{"Directory",
                    [](DataSafety&, ControlDatabaseFixture& f) {
                      f.Drive().MakeDirectory("data/folder.mdb");
                      return std::string("Q:\\data\\folder.mdb");
                    },
                    platform::err::kPathFileAccess, "is a directory, not a file"},
        RefusedCase{"ControlDatabase",
                    [](DataSafety&, ControlDatabaseFixture&) {
                      // The fixture's Q:\Quorrel\Files.mdb, spelt another way.
                      return std::string("Q:\\QUORREL\\files.MDB");
                    },
                    platform::err::kOpenedExclusively, "is in use by Quorrel itself"},
        RefusedCase{"WorkgroupFile",
                    [](DataSafety&, ControlDatabaseFixture& f) { return f.WorkgroupFile(); },
                    platform::err::kOpenedExclusively, "is in use by Quorrel itself"}),
    [](const auto& info) { return info.param.name; });

// A listed name that matches the file on disk only up to letter case: the maintained file
// keeps the spelling other programs know it by, and its siblings take the disk's stem.
TEST_F(DataSafety, TheMaintainedFileKeepsItsSpellingOnDisk) {
  MakeDatabase("Data\\Sales.mdb");
  const std::string listed = "Q:\\DATA\\SALES.MDB";
  List(listed);
  BindData1();
  std::vector<std::string> stepTexts;
  window_.onStepText = [&](const std::string& text) { stepTexts.push_back(text); };

  Run();

  ASSERT_EQ(LogRows().size(), 6u);
  for (const LogRow& row : LogRows())
    EXPECT_EQ(row.outcome, "Ok") << row.action;
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(fixture_.Drive().HostPath("Data")))
    entries.push_back(entry.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"Sales.mdb"});
  EXPECT_EQ(RowsIn("Q:\\Data\\Sales.mdb"), 300);
  EXPECT_NE(std::find(stepTexts.begin(), stepTexts.end(),
                      "Renaming Q:\\Data\\Sales.APB with MDB exenstion"),
            stepTexts.end());
}

TEST_F(DataSafety, ANameTooShortForAStemIsNamedInItsError) {
  List("ab");
  BindData1();

  Run();

  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].action.find("\"ab\" is too short"), std::string::npos) << rows[0].action;
}

}  // namespace
}  // namespace quorrel::test

namespace quorrel::test {
namespace {

// Overwrites `count` pages of the file from page `first` (counted from 1) with noise.
void OverwritePages(const std::filesystem::path& file, int first, int count) {
  const std::string noise(4096, '\xAB');
  std::FILE* out = std::fopen(file.c_str(), "r+b");
  ASSERT_NE(out, nullptr);
  for (int page = first; page < first + count; ++page) {
    std::fseek(out, static_cast<long>(page - 1) * 4096, SEEK_SET);
    std::fwrite(noise.data(), 1, noise.size(), out);
  }
  std::fclose(out);
}

// A damaged file whose salvage cannot read every row: the listed name gets what could be read,
// and the backup taken before the repair, the only copy of the rest, is kept and named in an
// error row that the summary counts.
TEST_F(DataSafety, ASalvageThatCouldNotReadEverythingKeepsTheBackup) {
  const std::string name = MakeDatabase("data\\damaged.mdb", 2000);
  const std::filesystem::path host = fixture_.Drive().HostPath("data/damaged.mdb");
  OverwritePages(host, 40, 5);
  const std::string damaged = fixture_.Drive().ReadFile("data/damaged.mdb");
  List(name);
  BindData1();

  Run();

  const std::vector<LogRow> rows = LogRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), (LogRow{name, "Repair", "Ok"}));
  const LogRow& last = rows.back();
  EXPECT_EQ(last.fileName, name);
  EXPECT_EQ(last.outcome, "Error");
  EXPECT_NE(last.action.find("Deleting Q:\\data\\damaged.RVB ERROR: The backup "
                             "Q:\\data\\damaged.RVB was kept: the repair could not read "
                             "everything ("),
            std::string::npos)
      << last.action;
  for (const LogRow& row : rows)
    EXPECT_NE(row.action, "Delete backup file with RVB extenstion");
  EXPECT_EQ(fixture_.Drive().ReadFile("data/damaged.RVB"), damaged);
  const std::int64_t salvaged = RowsIn(name);
  EXPECT_GT(salvaged, 0);
  EXPECT_LT(salvaged, 2000);
  EXPECT_EQ(MessageTexts().back(), kSummaryOfOne);
}

}  // namespace
}  // namespace quorrel::test
