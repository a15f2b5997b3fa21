#pragma once

#include <filesystem>
#include <string_view>

#include "platform/files/DriveMap.h"

namespace quorrel {

// Writes, at a host path that does not exist yet, a settings file made from the default
// settings shipped with setup, with `drives` as its [Drives] section. The file is owner-only
// (mode 0600) from the moment it exists, since it holds the password. 57 when it cannot be
// written.
void WriteDefaultSettings(const std::filesystem::path& file, const platform::DriveMap& drives);

// Writes, at a host path that does not exist yet, a copy of the settings file `source` with
// [Engine] DefaultPassword set to `password`; owner-only like the original. 75 when the
// source cannot be read, 57 when the copy cannot be written.
void WriteSettingsWithPassword(const std::filesystem::path& source,
                               const std::filesystem::path& file, std::string_view password);

}  // namespace quorrel
