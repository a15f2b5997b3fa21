#pragma once

#include <filesystem>

namespace quorrel {

// Creates a small sample database at a host path that does not exist yet (3204 when one
// does), so that a first run has something to maintain: two tables with a few rows, and
// free pages left behind by a dropped table, so that compacting it visibly shrinks it.
void CreateSampleDatabase(const std::filesystem::path& file);

}  // namespace quorrel
