#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/DatabaseEngine.h"
#include "platform/files/ProgramDirectory.h"
#include "tests/support/TempDrive.h"

namespace quorrel::test {

// A program directory on a fresh temporary drive, made by the same code quorrel-setup uses:
//
//   ControlDatabaseFixture fixture;            // Q:\Quorrel\Files.mdb, Q:\Quorrel\System.mdw
//   platform::DBEngine().Workspaces(0).OpenDatabase(fixture.ControlDatabase());
//
// Files.mdb has the program's schema and no rows; System.mdw holds the user "Test User" with
// kPassword (hashed at the lowest cost, so that tests stay fast). While the object lives, the
// drive's file services are the process's, Q:\Quorrel is the program directory, and an engine
// configured for it (SystemDB, DefaultUser, DefaultPassword set, not yet logged on) is the
// process's engine.
class ControlDatabaseFixture {
 public:
  static constexpr const char* kPassword = "fixture-password";
  static constexpr const char* kUser = "Test User";

  explicit ControlDatabaseFixture(char letter = 'Q');
  ~ControlDatabaseFixture();
  ControlDatabaseFixture(const ControlDatabaseFixture&) = delete;
  ControlDatabaseFixture& operator=(const ControlDatabaseFixture&) = delete;

  TempDrive& Drive() { return drive_; }
  const TempDrive& Drive() const { return drive_; }
  platform::DatabaseEngine& Engine() { return engine_; }

  // Drive paths: "Q:\Quorrel", "Q:\Quorrel\Files.mdb", "Q:\Quorrel\System.mdw".
  std::string ProgramDirectory() const;
  std::string ControlDatabase() const;
  std::string WorkgroupFile() const;
  // The host directory of the program directory.
  std::filesystem::path HostProgramDirectory() const;

  // Adds a row to tblFiles, as the entry dialog would store it.
  void AddListedFile(const std::string& dataFileName, const std::string& description,
                     const std::string& version, bool include) const;

 private:
  TempDrive drive_;
  platform::DatabaseEngine engine_;
  std::unique_ptr<platform::ScopedDatabaseEngine> installedEngine_;
  std::unique_ptr<platform::ScopedProgramDirectory> programDirectory_;
};

}  // namespace quorrel::test
