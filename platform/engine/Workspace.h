#pragma once

#include <string>
#include <string_view>

#include "platform/engine/Database.h"

namespace platform {

class DatabaseEngine;

// A session of the engine: logs on at its first use with the engine's SystemDB, DefaultUser
// and DefaultPassword. A missing workgroup file raises 3028, an unknown user or a wrong
// password 3029; a failed log-on is tried again at the next use.
class Workspace {
 public:
  explicit Workspace(DatabaseEngine& engine) : engine_(engine) {}

  // Opens a drive path shared and writable. 3024 when the file is missing, 3343 when it is
  // no database.
  Database OpenDatabase(std::string_view path);

  // Logs on now if not yet logged on (OpenDatabase does this itself).
  void LogOn();
  bool LoggedOn() const { return loggedOn_; }

 private:
  DatabaseEngine& engine_;
  bool loggedOn_ = false;
};

}  // namespace platform
