#include "platform/core/Variant.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/Checked.h"
#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace platform {
namespace {

std::string DoubleText(double value) {
  char buffer[40];
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 gives "0.3". The text may therefore
  // not read back as the identical double.
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::int32_t RoundToLong(double value) {
  // NaN must be caught here, since it compares false with both bounds below.
  if (!std::isfinite(value))
    throw Error(err::kOverflow);
  const double rounded = std::nearbyint(value);  // default rounding mode: half to even
  // Tested after rounding and before the cast, which is undefined out of range: 2147483647.4
  // passes as 2147483647, while 2147483647.5 rounds to 2147483648 and raises.
  if (rounded < -2147483648.0 || rounded > 2147483647.0)
    throw Error(err::kOverflow);
  return static_cast<std::int32_t>(rounded);
}

// The number a text holds, blanks after it allowed; 13 when it holds none.
double NumberInText(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod leaves errno alone on success, so an old ERANGE would otherwise refuse a good number.
  errno = 0;
  const double number = std::strtod(begin, &end);
  while (end && *end == ' ')
    ++end;
  // "12abc" stops at the "a" and "1e999" sets ERANGE; both are a type mismatch, not an overflow.
  if (end == begin || *end != '\0' || errno == ERANGE)
    throw Error(err::kTypeMismatch);
  return number;
}

}  // namespace

std::string Variant::ToText() const {
  switch (GetKind()) {
    case Kind::Null:
      throw Error(err::kInvalidUseOfNull);
    case Kind::Boolean:
      return std::get<bool>(value_) ? "True" : "False";
    case Kind::Integer:
      return std::to_string(std::get<std::int16_t>(value_));
    case Kind::Long:
      return std::to_string(std::get<std::int32_t>(value_));
    case Kind::Double:
      return DoubleText(std::get<double>(value_));
    case Kind::Date: {
      const DateTime& date = std::get<DateTime>(value_);
      std::string text = date.ToIso();
      return date.HasTimePart() ? text : text.substr(0, 10);
    }
    case Kind::String:
      return std::get<std::string>(value_);
  }
  throw Error(err::kTypeMismatch);
}

std::int32_t Variant::ToLong() const {
  switch (GetKind()) {
    case Kind::Null:
      throw Error(err::kInvalidUseOfNull);
    case Kind::Boolean:
      return std::get<bool>(value_) ? -1 : 0;
    case Kind::Integer:
      return std::get<std::int16_t>(value_);
    case Kind::Long:
      return std::get<std::int32_t>(value_);
    case Kind::Double:
      return RoundToLong(std::get<double>(value_));
    case Kind::String:
      return RoundToLong(NumberInText(std::get<std::string>(value_)));
    case Kind::Date:
      break;
  }
  throw Error(err::kTypeMismatch);
}

double Variant::ToDouble() const {
  if (GetKind() == Kind::Double)
    return std::get<double>(value_);
  if (GetKind() == Kind::String)
    return NumberInText(std::get<std::string>(value_));
  return ToLong();
}

bool Variant::ToBoolean() const {
  if (GetKind() == Kind::String) {
    const std::string& text = std::get<std::string>(value_);
    if (strcasecmp(text.c_str(), "True") == 0)
      return true;
    if (strcasecmp(text.c_str(), "False") == 0)
      return false;
  }
  // Not through ToLong, which would round 0.4 to 0 and raise an overflow for 1e10.
  if (GetKind() == Kind::Double)
    return std::get<double>(value_) != 0.0;
  return ToLong() != 0;
}

// The reference points into this Variant, so it must not outlive it or a change of its value.
const DateTime& Variant::ToDate() const {
  if (IsNull())
    throw Error(err::kInvalidUseOfNull);
  if (GetKind() != Kind::Date)
    throw Error(err::kTypeMismatch);
  return std::get<DateTime>(value_);
}

}  // namespace platform
