#include "data/ControlDatabase.h"

#include "platform/engine/DatabaseEngine.h"
#include "platform/files/ProgramDirectory.h"

namespace quorrel {

std::string InProgramDirectory(const char* name) {
  return platform::ProgramDirectory() + name;
}

platform::Database OpenControlDatabase(const char* name) {
  platform::Database database =
      platform::DBEngine().Workspaces(0).OpenDatabase(InProgramDirectory(name));
  database.UseWriteAheadLog();
  return database;
}

}  // namespace quorrel
