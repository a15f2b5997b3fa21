#pragma once

#include <filesystem>
#include <string>

#include "platform/files/DriveMap.h"

namespace platform {

// The program's settings, from Quorrel.ini (Qt's INI format) in a given directory:
//
//   [Drives]
//   C=/home/user/data        ; a letter and the host directory it stands for
//   [Engine]
//   DefaultPassword=...      ; the password of the engine's default user
//
// A missing file or an empty [Drives] section gives the default drive map ("Z:" is "/").
// Values are read as QSettings reads them: a value that holds a comma, a semicolon or blanks
// at either end is kept exactly only when quoted ("..."), as QSettings itself writes it.
// The environment variable QUORREL_DEFAULT_PASSWORD, when set, wins over the file. Where
// neither gives a password (no variable and a missing or empty key, or an empty variable), the
// password of the shipped defaults stands in, when the caller names them.
//
// The password is a secret: nothing here logs, prints or writes it, and there is no stream
// output for this type. Callers hand it to the engine and nowhere else.
class Settings {
 public:
  static constexpr const char* kFileName = "Quorrel.ini";
  static constexpr const char* kPasswordVariable = "QUORREL_DEFAULT_PASSWORD";

  // Reads `directory`/Quorrel.ini (the name matched without regard to case). 75 when the
  // file exists but cannot be read or is malformed; 5 for a [Drives] key that is not a single
  // letter or a directory that is not absolute. The description names the file and the key,
  // never a value of [Engine]. `shippedDefaults`, when not empty, is a settings file (a Qt
  // resource path serves) whose [Engine] DefaultPassword is the fallback described above; a
  // shipped file that cannot be read gives no fallback.
  static Settings Load(const std::filesystem::path& directory,
                       const std::filesystem::path& shippedDefaults = {});

  const DriveMap& Drives() const { return drives_; }
  // Empty when neither the environment, the file nor the shipped defaults give one.
  const std::string& DefaultPassword() const { return defaultPassword_; }

 private:
  Settings() = default;

  DriveMap drives_;
  std::string defaultPassword_;
};

}  // namespace platform
