#pragma once

#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorrel {

// quorrel-run's own words are written as QCoreApplication::translate("quorrel-run", ...) so
// that a translation can be added; with none installed each is its text as written. FillIn
// turns such a text into the bytes to print: %1 to %9 are replaced by the values in order,
// each marker as often as it occurs, and a marker without a value stays as it is. The values
// (file names, error descriptions) are copied byte for byte, never decoded, so a name that is
// not valid UTF-8 is printed as it stands; and they are never searched for markers
// themselves, so a name with "%2" in it is printed as it stands too.
std::string FillIn(const QString& text, std::initializer_list<std::string_view> values = {});

}  // namespace quorrel
