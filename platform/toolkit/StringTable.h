#pragma once

#include <string>

namespace platform {

// A text of the program's string table by number, read from the resource ":/strings/table"
// (lines "NUMBER<TAB>TEXT", UTF-8, TEXT kept exactly, trailing blanks included; "\t" and
// "\n" escapes allowed). An unknown number raises 326.
std::string LoadResString(int id);

}  // namespace platform
