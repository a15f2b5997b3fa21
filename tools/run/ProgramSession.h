#pragma once

#include <filesystem>
#include <memory>

#include "platform/files/FileServices.h"
#include "platform/files/PosixFileServices.h"
#include "platform/files/ProgramDirectory.h"

namespace quorrel {

// Everything the window's start-up gives the engine, for a program directory named by host
// path: the drive map of its Quorrel.ini installed as the process's file services, the
// directory made the program directory, the engine configured (ConfigureEngine) and logged
// on. Lives as long as the work done under it.
class ProgramSession {
 public:
  // Throws platform::Error when the work cannot start: 76 when `directory` is no directory,
  // the settings' errors, 3028 or 3029 when the log-on is refused. ConfigureEngine reports
  // its own failure in a message box first.
  explicit ProgramSession(const std::filesystem::path& directory);
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  // The control database, in drive form.
  std::string ControlDatabase() const;

 private:
  std::unique_ptr<platform::PosixFileServices> files_;
  std::unique_ptr<platform::ScopedFileServices> installedFiles_;
  std::unique_ptr<platform::ScopedProgramDirectory> directory_;
};

}  // namespace quorrel
