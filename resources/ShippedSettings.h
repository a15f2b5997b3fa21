#pragma once

#include <filesystem>

namespace quorrel {

// The settings that ship with the program, resources/Quorrel.ini.default, compiled in as a Qt
// resource: the one copy of the default password and the settings file's other defaults.
// Setup makes a new Quorrel.ini from it; the program falls back to its password when the
// settings give none. Returns the resource's path, readable with QSettings (IniFormat) and
// QFile; the resource is registered by the call itself, so no linker choice can drop it.
std::filesystem::path ShippedSettingsFile();

}  // namespace quorrel
