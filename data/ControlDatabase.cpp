#include "data/ControlDatabase.h"

#include "platform/files/ProgramDirectory.h"

namespace quorrel {

std::string InProgramDirectory(const char* name) {
  return platform::ProgramDirectory() + name;
}

}  // namespace quorrel
