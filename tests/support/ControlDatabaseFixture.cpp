/*
 * Sets up a program directory on a temporary drive and makes it, with a configured engine, the one
 * the process uses. The files are created through host paths, while the engine is given drive
 * paths, so each file has a name in both forms. Files and engine settings are finished before the
 * scoped objects install them.
 */
#include "tests/support/ControlDatabaseFixture.h"

#include "platform/engine/WorkgroupFile.h"
#include "tools/ControlDatabaseSchema.h"

namespace quorrel::test {
namespace {

constexpr const char* kDirectory = "Quorrel";

}  // namespace

ControlDatabaseFixture::ControlDatabaseFixture(char letter) : drive_(letter) {
  drive_.MakeDirectory(kDirectory);
  const std::filesystem::path host = HostProgramDirectory();
  CreateControlDatabase(host / "Files.mdb");
  platform::WorkgroupFile::Create(host / "System.mdw")
      .AddUser(kUser, kPassword, platform::WorkgroupFile::HashCost::Minimum);
  engine_.SetSystemDB(WorkgroupFile());
  engine_.SetDefaultUser(kUser);
  engine_.SetDefaultPassword(kPassword);
  installedEngine_ = std::make_unique<platform::ScopedDatabaseEngine>(engine_);
  programDirectory_ = std::make_unique<platform::ScopedProgramDirectory>(host);
}

// Members go in reverse order of declaration: the program directory and the installed engine are
// released first, then engine_, and the drive holding the files last.
ControlDatabaseFixture::~ControlDatabaseFixture() = default;

std::string ControlDatabaseFixture::ProgramDirectory() const {
  return drive_.Path(kDirectory);
}

std::string ControlDatabaseFixture::ControlDatabase() const {
  return ProgramDirectory() + "\\Files.mdb";
}

std::string ControlDatabaseFixture::WorkgroupFile() const {
  return ProgramDirectory() + "\\System.mdw";
}

std::filesystem::path ControlDatabaseFixture::HostProgramDirectory() const {
  return drive_.HostPath(kDirectory);
}

void ControlDatabaseFixture::AddListedFile(const std::string& dataFileName,
                                           const std::string& description,
                                           const std::string& version, bool include) const {
  // The qualifier is needed: inside the class the bare name finds this member, not the free
  // function.
  quorrel::AddListedFile(HostProgramDirectory() / "Files.mdb", dataFileName, description, version,
                         include);
}

}  // namespace quorrel::test
