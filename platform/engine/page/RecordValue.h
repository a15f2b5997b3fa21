#pragma once

#include <cstdint>
#include <string>

namespace platform::page {

// One column of a record as the file stores it: its storage class and value. Text keeps the
// bytes of the file's text encoding.
struct RecordValue {
  enum class Kind { Null, Integer, Real, Text, Blob };

  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;

  bool operator==(const RecordValue&) const = default;
};

}  // namespace platform::page
