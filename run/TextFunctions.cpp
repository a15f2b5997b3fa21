/*
 * Measures and cuts UTF-8 text by telling the bytes that start a character from those that
 * continue one.
 */
#include "run/TextFunctions.h"

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace quorrel {
namespace {

bool IsContinuationByte(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

std::int64_t Len(const std::string& text) {
  std::int64_t count = 0;
  for (const char c : text) {
    if (!IsContinuationByte(static_cast<unsigned char>(c)))
      ++count;
  }
  return count;
}

std::string Left(const std::string& text, std::int64_t count) {
  if (count < 0)
    throw platform::Error(platform::err::kInvalidProcedureCall);
  std::size_t end = 0;
  for (std::int64_t taken = 0; end < text.size(); ++end) {
    // The cut falls where character `count` + 1 starts, so none is split: for "éa" and 1, byte 0
    // is taken, byte 1 continues it and byte 2 stops the loop.
    if (!IsContinuationByte(static_cast<unsigned char>(text[end])) && taken++ == count)
      break;
  }
  return text.substr(0, end);
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace quorrel
