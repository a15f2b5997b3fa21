/*
 * Derives a column's affinity from its declared type by searching the upper-cased text for fixed
 * words, the first hit deciding.
 */
#include "platform/engine/page/TableShape.h"

#include <algorithm>
#include <cctype>

namespace platform::page {

TableShape::Affinity TableShape::AffinityOf(const std::string& type) {
  std::string upper(type);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto has = [&](const char* word) { return upper.find(word) != std::string::npos; };
  // In this order: "INT" wins over the others, "CHAR" over "REAL" ...
  if (has("INT"))
    return Affinity::Integer;
  if (has("CHAR") || has("CLOB") || has("TEXT"))
    return Affinity::Text;
  if (has("BLOB") || upper.empty())
    return Affinity::Blob;
  // "FLOATING POINT" never gets here: it holds "INT" and has already returned Integer.
  if (has("REAL") || has("FLOA") || has("DOUB"))
    return Affinity::Real;
  return Affinity::Numeric;
}

}  // namespace platform::page
