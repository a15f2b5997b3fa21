/*
 * Builds a private drive B: in a new temporary directory and makes its file services and database
 * engine current for the object's life. The constructor installs the services first, then writes
 * the workgroup file, points the engine at it and logs on. The destructor undoes both
 * installations before it deletes the directory.
 */
#include "bench/BenchDrive.h"

#include <stdlib.h>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/WorkgroupFile.h"
#include "platform/files/DriveMap.h"
#include "tools/ControlDatabaseSchema.h"

namespace quorrel::bench {

namespace fs = std::filesystem;

BenchDrive::BenchDrive() {
  std::string name = (fs::temp_directory_path() / "quorrel-bench-XXXXXX").string();
  root_ = ::mkdtemp(name.data());
  platform::DriveMap drives = platform::DriveMap::Default();
  drives.Map('B', root_);
  services_ = std::make_unique<platform::PosixFileServices>(std::move(drives));
  installedServices_ = std::make_unique<platform::ScopedFileServices>(*services_);
  platform::WorkgroupFile::Create(root_ / "System.mdw")
      .AddUser("Test User", "bench", platform::WorkgroupFile::HashCost::Minimum);
  engine_.SetSystemDB("B:\\System.mdw");
  engine_.SetDefaultUser("Test User");
  engine_.SetDefaultPassword("bench");
  installedEngine_ = std::make_unique<platform::ScopedDatabaseEngine>(engine_);
  engine_.Workspaces(0).LogOn();
}

// The engine goes before the file services, the reverse of their installation. The error code
// keeps a failed removal from throwing out of the destructor.
BenchDrive::~BenchDrive() {
  installedEngine_.reset();
  installedServices_.reset();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// The query counts from 1 up to `rows` and marks odd rows as included: 3 gives file1 to file3 with
// Include -1, 0, -1.
void BenchDrive::MakeControlDatabase(int rows) const {
  CreateControlDatabase(root_ / "Files.mdb");
  platform::SqliteConnection(root_ / "Files.mdb", platform::SqliteConnection::Mode::ReadWrite)
      .Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(rows) +
               ") INSERT INTO tblFiles (DataFileName, FileDescription, Version, Include) "
               "SELECT 'C:\\data\\file' || i || '.mdb', 'Listed file ' || i, '1.' || i, "
               "-(i % 2) FROM n");
}

}  // namespace quorrel::bench
