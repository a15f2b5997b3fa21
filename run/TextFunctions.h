#pragma once

#include <cstdint>
#include <string>

// Text functions over UTF-8 strings that count characters (code points), not bytes, so that a
// name with letters outside ASCII is measured and cut where a user would count.
namespace quorrel {

// The number of characters (the caller narrows it to its own width).
std::int64_t Len(const std::string& text);
// The first `count` characters (all of them when `count` is larger); a negative count
// raises 5 (invalid procedure call or argument).
std::string Left(const std::string& text, std::int64_t count);
// ASCII letters upper-cased, other characters as they are (enough for drive letters).
std::string UpperCase(std::string text);

}  // namespace quorrel
