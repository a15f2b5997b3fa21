#pragma once

#include <cstdint>
#include <limits>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

// Checked narrowing for the program's two integer widths. Arithmetic is done in 64 bits and
// the result narrowed here: a value outside the width raises error 6 (overflow) instead of
// wrapping, as the platform's integers do.
namespace platform {

template <typename Narrow>
Narrow CheckedNarrow(std::int64_t value) {
  if (value < std::numeric_limits<Narrow>::min() || value > std::numeric_limits<Narrow>::max()) {
    throw Error(err::kOverflow);
  }
  return static_cast<Narrow>(value);
}

inline std::int16_t ToInt16(std::int64_t value) {
  return CheckedNarrow<std::int16_t>(value);
}
inline std::int32_t ToInt32(std::int64_t value) {
  return CheckedNarrow<std::int32_t>(value);
}

}  // namespace platform
