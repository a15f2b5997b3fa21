#include "tools/run/ProgramSession.h"

#include <system_error>

#include "data/ConfigureEngine.h"
#include "data/ControlDatabase.h"
#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/files/Settings.h"

namespace quorrel {

ProgramSession::ProgramSession(const std::filesystem::path& directory) {
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) {
    throw platform::Error(platform::err::kPathNotFound,
                          "Path not found: no program directory " + directory.string());
  }
  // Drive paths mean nothing until the drive map of the program directory's settings is in
  // place; everything after this speaks in drive paths, as the window does.
  const auto settings = platform::Settings::Load(directory);
  files_ = std::make_unique<platform::PosixFileServices>(settings.Drives());
  installedFiles_ = std::make_unique<platform::ScopedFileServices>(*files_);
  directory_ = std::make_unique<platform::ScopedProgramDirectory>(directory);
  ConfigureEngine();
  // The window logs on at its first use of the engine; here a refused log-on must stop the
  // work before anything is read.
  platform::DBEngine().Workspaces(0).LogOn();
}

ProgramSession::~ProgramSession() = default;

std::string ProgramSession::ControlDatabase() const {
  return InProgramDirectory(control::kFilesName);
}

}  // namespace quorrel
