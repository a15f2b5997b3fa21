/*
 * Prepares the database engine before use by setting its workgroup file, default user and default
 * password in one guarded body, with the pointer reset as the exit step.
 */
#include "data/ConfigureEngine.h"

#include "data/ControlDatabase.h"
#include "data/ReportedProcedure.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/files/FileServices.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/files/Settings.h"
#include "platform/toolkit/MousePointer.h"
#include "resources/ShippedSettings.h"

namespace quorrel {

void ConfigureEngine() {
  RunReportingErrors(
      "Configure Engine",
      [] {
        platform::SetMousePointer(platform::pointer::kHourglass);
        platform::DatabaseEngine& engine = platform::DBEngine();
        // The constant starts with a backslash, so plain joining to the program directory gives a
        // full path.
        engine.SetSystemDB(InProgramDirectory(control::kWorkgroupName));
        engine.SetDefaultUser(control::kDefaultUser);
        // The program directory is in drive form, so it is turned into a host path before the
        // settings are loaded from it.
        const auto settings = platform::Settings::Load(
            platform::Files().HostPath(platform::ProgramDirectory()), ShippedSettingsFile());
        engine.SetDefaultPassword(settings.DefaultPassword());
      },
      [] { platform::SetMousePointer(platform::pointer::kDefault); });
}

}  // namespace quorrel
