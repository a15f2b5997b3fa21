#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/WorkgroupFile.h"
#include "platform/files/ProgramDirectory.h"

namespace quorrel {

// The program directory of an installed program, made on its first run.
//
// The program directory is the directory that holds the executable: build/bin after a build,
// or a directory made with `quorrel-setup DIR` into which the executable was copied. An
// installed program cannot keep its files beside an executable in /usr/bin, which is not the
// user's. So when the executable is installed (it is PREFIX/bin/quorrel and PREFIX/share/quorrel
// holds the files the package ships, as packaging/Packaging.cmake lays them out) or the user
// may not write its directory, the program directory is the user's data directory for
// Quorrel: $XDG_DATA_HOME/quorrel, or $HOME/.local/share/quorrel when XDG_DATA_HOME is unset,
// empty or not absolute (the XDG base directory rule).
class InstalledProgramDirectory {
 public:
  static constexpr const char* kHelpFile = "QUORREL.HLP";

  struct Place {
    // Where the control database, the workgroup file, the settings and the help file are.
    std::filesystem::path programDirectory;
    // Where the shipped help file is copied from: PREFIX/share/quorrel when installed, else
    // the executable's own directory.
    std::filesystem::path sharedFiles;
  };

  // The place for an executable in `executableDirectory`; nullopt when that directory is
  // itself the program directory (it is not an installed layout and the user may write it).
  // Throws what UserDataDirectory() throws.
  static std::optional<Place> Find(const std::filesystem::path& executableDirectory);

  // The program directory for an executable in `executableDirectory`, as Find() places it,
  // without making anything: for tools that work on an existing program directory.
  static std::filesystem::path Resolve(
      const std::filesystem::path& executableDirectory = platform::ProgramHostDirectory());

  // $XDG_DATA_HOME/quorrel or $HOME/.local/share/quorrel; 76 when neither variable gives an
  // absolute directory.
  static std::filesystem::path UserDataDirectory();

  // Makes `place` a complete program directory: the directory (mode 0700 when it is new),
  // then quorrel-setup's own steps, which create only what is missing, then the help file.
  // Returns setup's lines and one for the help file. Throws platform::Error from setup.
  static std::vector<std::string> Prepare(
      const Place& place,
      platform::WorkgroupFile::HashCost cost = platform::WorkgroupFile::HashCost::Interactive);

  // Copies the shipped help file into the program directory when it is missing there or
  // differs from the shipped one (a newer package), through a temporary file renamed over
  // the old one, so that the name never shows half a file. Returns whether it copied; a
  // shipped help file that is absent is no error (the help window says the file is missing).
  static bool RefreshHelpFile(const Place& place);

  // For the executable in `executableDirectory`: when its program directory is elsewhere,
  // prepares it if it holds no control database yet (the first run), else refreshes only
  // the help file, and makes it the program directory (ProgramHostDirectory()) for the life
  // of this object. Otherwise changes nothing.
  explicit InstalledProgramDirectory(
      const std::filesystem::path& executableDirectory = platform::ProgramHostDirectory(),
      platform::WorkgroupFile::HashCost cost = platform::WorkgroupFile::HashCost::Interactive);

  // The place in use; nullopt when the executable's directory is the program directory.
  const std::optional<Place>& Used() const { return place_; }

 private:
  std::optional<Place> place_;
  std::unique_ptr<platform::ScopedProgramDirectory> scope_;
};

}  // namespace quorrel
