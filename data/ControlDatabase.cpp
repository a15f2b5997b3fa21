#include "data/ControlDatabase.h"

#include "platform/engine/DatabaseEngine.h"
#include "platform/files/ProgramDirectory.h"

namespace quorrel {

std::string InProgramDirectory(const char* name) {
  return platform::ProgramDirectory() + name;
}

platform::Database OpenControlDatabase(const char* name) {
  // A run opens the control database once for every log row, six times a file: the
  // workspace keeps the connection open in between, so that a row costs its commit rather
  // than the opening of the file, its write-ahead log and its schema.
  platform::Database database =
      platform::DBEngine().Workspaces(0).OpenKeptDatabase(InProgramDirectory(name));
  database.UseWriteAheadLog();
  return database;
}

}  // namespace quorrel
