#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/WorkgroupFile.h"

namespace quorrel {

// Sets up a program directory: the control database, the workgroup information file, the
// settings file and a sample database, each created only where it is missing (a name is
// matched without regard to case), each complete before it appears under its name, none
// ever overwritten or emptied. Running it again keeps a user's list, log and password.
class ProgramDirectorySetup {
 public:
  static constexpr const char* kControlDatabase = "Files.mdb";
  static constexpr const char* kWorkgroupFile = "System.mdw";
  static constexpr const char* kSettingsFile = "Quorrel.ini";
  static constexpr const char* kSampleDatabase = "Sample.mdb";
  static constexpr const char* kUser = "Test User";

  // `directory` is a host path; `cost` is what hashing the password costs (tests pass the
  // minimum).
  explicit ProgramDirectorySetup(
      const std::filesystem::path& directory,
      platform::WorkgroupFile::HashCost cost = platform::WorkgroupFile::HashCost::Interactive);

  // Creates the directory and whatever is missing in it, in this order: the settings file
  // (the default settings and this host's drive map), the workgroup file (the user with the
  // configured password: QUORREL_DEFAULT_PASSWORD when set, else the settings file's), the
  // sample database, and the control database, which lists the sample database (in drive
  // form) with Include Yes. The control database is only ever written when it is created
  // here. Returns a line for each file: created or kept. Throws platform::Error, leaving
  // the files made so far, each complete.
  std::vector<std::string> Run();

  // Changes the user's password in the workgroup file and the settings file together: the
  // new settings file is written and synced beside the old one, then the new hash is written
  // and, inside the same transaction, the new settings file renamed over the old one. If the
  // transaction cannot commit, the old settings file is put back. 53 when either file is
  // missing (run setup first), 5 for an empty password.
  void ChangePassword(std::string_view password);

 private:
  std::filesystem::path directory_;
  platform::WorkgroupFile::HashCost cost_;
};

}  // namespace quorrel
