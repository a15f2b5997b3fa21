// quorrel-setup [--password] [program-directory]
//
// Without --password: sets up the program directory, creating what is missing and keeping
// what exists. By default that is the directory of this executable, or for an installed
// program the user's own one (InstalledProgramDirectory), with the shipped help file. With
// --password: reads a new password (twice, without echo, from a terminal; one line
// otherwise) and changes it in the workgroup file and the settings file together.
#include <sodium.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/files/Settings.h"
#include "tools/InstalledProgramDirectory.h"
#include "tools/PasswordPrompt.h"
#include "tools/ProgramDirectorySetup.h"

namespace {

int Usage() {
  std::cerr << "usage: quorrel-setup [--password] [program-directory]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Every file setup makes is the user's own: the settings hold the password and the
  // workgroup file its hash.
  ::umask(S_IRWXG | S_IRWXO);
  QCoreApplication application(argc, argv);

  bool changePassword = false;
  std::string directory;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--password") {
      changePassword = true;
    } else if (argument == "--help" || argument == "-h") {
      Usage();
      return 0;
    } else if (directory.empty() && (argument.empty() || argument.front() != '-')) {
      directory = argument;
    } else {
      // An option it does not know, or a second directory.
      return Usage();
    }
  }

  try {
    const auto installed =
        directory.empty()
            ? quorrel::InstalledProgramDirectory::Find(platform::ProgramHostDirectory())
            : std::nullopt;
    quorrel::ProgramDirectorySetup setup(installed           ? installed->programDirectory
                                         : directory.empty() ? platform::ProgramHostDirectory()
                                                             : std::filesystem::path(directory));
    if (changePassword) {
      std::string password = quorrel::ReadNewPassword();
      try {
        setup.ChangePassword(password);
      } catch (...) {
        sodium_memzero(password.data(), password.size());
        throw;
      }
      sodium_memzero(password.data(), password.size());
      std::cout << "The password was changed in " << quorrel::ProgramDirectorySetup::kWorkgroupFile
                << " and " << quorrel::ProgramDirectorySetup::kSettingsFile << ".\n";
      if (qEnvironmentVariableIsSet(platform::Settings::kPasswordVariable)) {
        std::cout << "Note: " << platform::Settings::kPasswordVariable
                  << " is set and wins over the settings file; change or unset it too.\n";
      }
    } else if (installed) {
      for (const std::string& line : quorrel::InstalledProgramDirectory::Prepare(*installed))
        std::cout << line << "\n";
    } else {
      for (const std::string& line : setup.Run())
        std::cout << line << "\n";
    }
  } catch (const platform::Error& error) {
    std::cerr << "quorrel-setup: " << error.Description() << " (error " << error.Number() << ")\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "quorrel-setup: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
