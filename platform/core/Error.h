#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// The one error type of the program: the platform's "current error", a number and a
// description. Every platform operation that fails throws it; the numbers are those of
// ErrorNumber.h, the descriptions our own words (or a more specific text given by the
// operation that failed).
class Error : public std::runtime_error {
 public:
  // An error with the standard description of its number.
  explicit Error(std::int32_t number);
  Error(std::int32_t number, std::string description);

  std::int32_t Number() const noexcept { return number_; }
  const std::string& Description() const noexcept { return description_; }

 private:
  std::int32_t number_;
  std::string description_;
};

// The standard description of an error number, as the platform words it. Unknown numbers
// get "Application-defined or object-defined error".
std::string StandardDescription(std::int32_t number);

}  // namespace platform
