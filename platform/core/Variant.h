#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/core/DateTime.h"

namespace platform {

// The value of a field: Null or one of the kinds the program uses. Small on purpose: it
// carries values between the engine and its callers, it is no general scripting value.
class Variant {
 public:
  enum class Kind { Null, Boolean, Integer, Long, Double, Date, String };

  Variant() = default;  // Null
  Variant(bool value) : value_(value) {}
  Variant(std::int16_t value) : value_(value) {}
  Variant(std::int32_t value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(DateTime value) : value_(value) {}
  Variant(std::string value) : value_(std::move(value)) {}
  Variant(const char* value) : value_(std::string(value)) {}

  static Variant Null() { return Variant(); }

  Kind GetKind() const { return static_cast<Kind>(value_.index()); }
  bool IsNull() const { return GetKind() == Kind::Null; }

  // The text form: "True"/"False" for a Boolean, decimal digits for numbers, the date in
  // ISO form (the date alone at midnight), a string as it is. Null raises 94.
  std::string ToText() const;
  // As a signed 32-bit number: a Boolean is -1 or 0; a Double is rounded half to even; a
  // String must hold a number. Null raises 94, anything else that is no number 13, a value
  // outside 32 bits 6.
  std::int32_t ToLong() const;
  // As a double: numbers and Booleans (-1/0) exactly, a String that holds a number. Null
  // raises 94, anything else 13.
  double ToDouble() const;
  // As a truth value: a number is true when not 0; "True"/"False" in any case are read.
  // Null raises 94, anything else 13.
  bool ToBoolean() const;
  // The date of a Date value; any other kind raises 13 (Null 94).
  const DateTime& ToDate() const;

  // Same kind and same value. (Null equals Null here: this is identity of values, for
  // storage and tests, not the three-valued comparison of expressions.)
  bool operator==(const Variant&) const = default;

 private:
  std::variant<std::monostate, bool, std::int16_t, std::int32_t, double, DateTime, std::string>
      value_;
};

}  // namespace platform
