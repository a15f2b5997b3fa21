/*
 * Upper-cases a declared column type, then tries whole names before substrings; the first match
 * decides the kind.
 */
#include "platform/engine/FieldInfo.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform {

FieldKind KindFromDeclaredType(std::string_view declaredType) {
  std::string upper(declaredType);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto has = [&upper](std::string_view part) {
    return upper.find(part) != std::string::npos;
  };
  if (upper == "YESNO" || upper == "BOOLEAN" || upper == "BIT")
    return FieldKind::YesNo;
  if (upper == "DATETIME" || upper == "DATE" || upper == "TIMESTAMP")
    return FieldKind::Date;
  // CHARINT contains both INT and CHAR; it becomes Long because this test comes before the text
  // one.
  if (has("INT"))
    return FieldKind::Long;
  if (has("CHAR") || has("CLOB") || has("TEXT"))
    return FieldKind::Text;
  if (has("REAL") || has("FLOA") || has("DOUB"))
    return FieldKind::Double;
  // Reached by DECIMAL, BLOB and an empty type alike.
  return FieldKind::Other;
}

}  // namespace platform
