#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorrel {

// Text `id` of the string table with replacements: `replacements` is read as pairs of a
// marker and the text that takes the marker's place wherever the marker occurs. Each pair is
// applied once, left to right, to the text as the earlier pairs left it; a replacement that
// contains its own marker is not expanded again, and an odd last entry is ignored. Raises the
// string table's error (326) for an unknown number.
std::string LoadMessageText(std::int16_t id, const std::vector<std::string>& replacements);

}  // namespace quorrel
