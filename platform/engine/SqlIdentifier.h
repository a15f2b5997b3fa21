#pragma once

#include <string>
#include <string_view>

namespace platform {

// `name` as a quoted SQL identifier: wrapped in double quotes, every double quote inside it
// doubled, so that no name, whatever it holds, can end the identifier and reach SQL as
// anything else.
std::string QuoteIdentifier(std::string_view name);

}  // namespace platform
