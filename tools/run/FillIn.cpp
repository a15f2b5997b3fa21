/*
 * Replaces numbered markers in one pass from left to right, so that text copied in from a value is
 * never scanned again.
 */
#include "tools/run/FillIn.h"

namespace quorrel {

std::string FillIn(const QString& text, std::initializer_list<std::string_view> values) {
  const std::string pattern = text.toStdString();
  std::string filled;
  filled.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9') {
      const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
      // With two values "%3" gives index 2 and fails this test, so its '%' is copied as ordinary
      // text.
      if (index < values.size()) {
        filled += values.begin()[index];
        ++i;
        continue;
      }
    }
    filled += pattern[i];
  }
  return filled;
}

}  // namespace quorrel
