#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/engine/SqliteConnection.h"

namespace quorrel {

// The entry of `directory` named `name` without regard to letter case (the exact spelling
// first), as the program's file services would find it; nullopt when there is none.
std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& directory,
                                                      std::string_view name);

// Creates `directory`/`name` unless an entry of that name, in any case, exists. `make`
// writes the complete file at the host path it is given, a temporary name in the same
// directory; the file is then synced and renamed into place without replacing anything
// (renameat2 RENAME_NOREPLACE, or link where the filesystem lacks it), and the directory
// is synced. So the name never shows a half-made file and an existing file is never
// overwritten, even one that appears while `make` runs. Returns whether the file was
// created. On failure the temporary file (and any SQLite journal beside it) is removed and
// the error passed on.
bool CreateIfMissing(const std::filesystem::path& directory, std::string_view name,
                     const std::function<void(const std::filesystem::path&)>& make);

// Creates a new, empty SQLite database at `file` and returns the connection to it; 3204 when
// an entry of that name exists, which is then left alone.
platform::SqliteConnection CreateDatabaseFile(const std::filesystem::path& file);

// Syncs a file or directory to disk; throws platform::Error (57) on failure.
void SyncPath(const std::filesystem::path& path);

}  // namespace quorrel
