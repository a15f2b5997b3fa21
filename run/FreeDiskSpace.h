#pragma once

#include <cstdint>
#include <string>

namespace quorrel {

// The free bytes on the filesystem that holds `path`'s folder (on the drive that `path` names), or
// -1 when that cannot be told, in which case the user has already been shown why (style 48, "Get
// Free Disk Space"). Never throws; the current drive is the one that was current before, and no
// error is left pending.
//
// The drive spec is `path` itself when it contains ":" and is shorter than three
// characters, else the path's first character followed by ":" (so "\x" gives "\:", which no
// drive answers to).
std::int32_t GetFreeDiskSpace(std::string path);

}  // namespace quorrel
