/*
 * Loads a string-table text and folds the marker pairs over it, each pass building a new string.
 */
#include "run/MessageText.h"

#include "platform/toolkit/StringTable.h"

namespace quorrel {
namespace {

std::string ReplaceAll(const std::string& text, const std::string& marker,
                       const std::string& replacement) {
  // An empty marker would match without moving `from`, and the loop would not end.
  if (marker.empty())
    return text;
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, from)) {
    result.append(text, from, at - from).append(replacement);
    // The search stays in `text`, so replacing "a" by "aa" turns "ba" into "baa" and stops.
    from = at + marker.size();
  }
  return result.append(text, from, std::string::npos);
}

}  // namespace

std::string LoadMessageText(std::int16_t id, const std::vector<std::string>& replacements) {
  std::string text = platform::LoadResString(id);
  for (std::size_t i = 0; i + 1 < replacements.size(); i += 2) {
    text = ReplaceAll(text, replacements[i], replacements[i + 1]);
  }
  return text;
}

}  // namespace quorrel
