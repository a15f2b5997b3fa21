// Status: what a name is on disk, without opening it or following a link.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/FileServices.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

using quorrel::test::TempDrive;
using Kind = FileStatus::Kind;

// Opening a pipe for reading would wait for a writer, and a socket file cannot be opened at all,
// so the kinds have to come from the file's metadata.
TEST(FileStatus, TellsEachKindOfNameWithoutOpeningIt) {
  TempDrive drive;
  drive.WriteFile("Data/Sales.mdb", "12345");
  drive.MakeDirectory("Folder");
  // The target exists and is a regular file, so following the link would give kRegular instead of
  // kSymbolicLink.
  std::filesystem::create_symlink(drive.HostPath("Data/Sales.mdb"), drive.HostPath("link.mdb"));
  ASSERT_EQ(::mkfifo(drive.HostPath("pipe.mdb").c_str(), 0600), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = drive.HostPath("sock.mdb").string();
  // sun_path is a short fixed array. A length strictly below its size leaves room for the ending
  // zero that strcpy adds.
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  // Binding is what creates the socket file; nothing has to listen on it.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  struct Case {
    const char* path;
    Kind kind;
  };
  // A missing folder and a path below a regular file are both kMissing, where FileLen would raise
  // an error.
  for (const Case& c :
       {Case{"Q:\\Data\\Sales.mdb", Kind::kRegular}, Case{"Q:\\Folder", Kind::kDirectory},
        Case{"Q:\\link.mdb", Kind::kSymbolicLink}, Case{"Q:\\pipe.mdb", Kind::kNamedPipe},
        Case{"Q:\\sock.mdb", Kind::kSocket}, Case{"Z:\\dev\\null", Kind::kDevice},
        Case{"Q:\\Data\\gone.mdb", Kind::kMissing}, Case{"Q:\\nodir\\gone.mdb", Kind::kMissing},
        Case{"Q:\\Data\\Sales.mdb\\below", Kind::kMissing}}) {
    EXPECT_EQ(Files().Status(c.path).kind, c.kind) << c.path;
  }
  ::close(listener);
}

TEST(FileStatus, GivesTheDiskSpellingTheSizeAndTheIdentity) {
  TempDrive drive;
  drive.WriteFile("Data/Sales.mdb", "12345");
  const FileStatus listed = Files().Status("q:/DATA/SALES.MDB");
  EXPECT_EQ(listed.diskName, "Q:\\Data\\Sales.mdb");
  EXPECT_EQ(listed.size, 5);
  // Two spellings of one file have the same identity. The copy below has the same bytes but is
  // another file, so contents and size do not decide it.
  EXPECT_TRUE(listed.SameFile(Files().Status("Q:\\Data\\Sales.mdb")));

  Files().FileCopy("Q:\\Data\\Sales.mdb", "Q:\\Data\\Copy.mdb");
  EXPECT_FALSE(listed.SameFile(Files().Status("Q:\\Data\\Copy.mdb")));
  Files().Kill("Q:\\Data\\Sales.mdb");
  // A status is a picture of one moment: listed still describes the deleted file, and the kMissing
  // answer does not match it.
  EXPECT_FALSE(listed.SameFile(Files().Status("Q:\\Data\\Sales.mdb")));
}

// A batch of names looked at in one call answers what looking at them one by one answers, each
// name resolved in its own folder even though every folder is listed only once.
TEST(FileStatus, ManyNamesAtOnceAnswerAsEachAlone) {
  TempDrive drive;
  drive.WriteFile("Data/Sales.MDB", "12345");
  drive.WriteFile("Data/Sales.RVB-wal", "w");
  drive.WriteFile("Other/sales.mdb", "123");
  drive.WriteFile("Other/SALES.rvb", "1");
  // A directory with a file-like name, so the kind must come from the disk and not from the
  // extension.
  drive.MakeDirectory("Data/Sales.APB");
  // The folders hold similar names on purpose. Data has the -wal file but no Sales.RVB, and Other
  // has SALES.rvb but no -wal file, so an answer taken from the wrong folder shows up.
  const std::vector<std::string> paths = {
      "Q:\\Data\\sales.mdb",        "Q:\\Other\\SALES.MDB", "Q:\\Data\\Sales.RVB",
      "Q:\\Data\\SALES.rvb-WAL",    "Q:\\Other\\Sales.RVB", "Q:\\Other\\Sales.RVB-wal",
      "Q:\\data\\sales.apb",        "Q:\\Data\\Sales.CRB",  "Q:\\nodir\\Sales.mdb",
      "Q:\\Data\\Sales.MDB\\below", "Q:\\OTHER\\sales.mdb"};
  const std::vector<FileStatus> batch = Files().Statuses(paths);
  // Answers come back in the order of the names, one for each, missing ones included. The loop
  // needs equal sizes to index both lists.
  ASSERT_EQ(batch.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const FileStatus alone = Files().Status(paths[i]);
    EXPECT_EQ(batch[i].kind, alone.kind) << paths[i];
    EXPECT_EQ(batch[i].diskName, alone.diskName) << paths[i];
    EXPECT_EQ(batch[i].inode, alone.inode) << paths[i];
    EXPECT_EQ(batch[i].size, alone.size) << paths[i];
  }
  // The case-blind matches were found, each in its own folder.
  EXPECT_EQ(batch[0].diskName, "Q:\\Data\\Sales.MDB");
  // The same request in two folders gives two spellings, Sales.MDB in Data and sales.mdb in Other.
  EXPECT_EQ(batch[1].diskName, "Q:\\Other\\sales.mdb");
  EXPECT_EQ(batch[4].diskName, "Q:\\Other\\SALES.rvb");
  EXPECT_FALSE(batch[2].Exists());
}

}  // namespace
}  // namespace platform
