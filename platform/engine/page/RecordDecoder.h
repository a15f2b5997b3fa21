#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/engine/page/RecordValue.h"

namespace platform::page {

// Decodes the payload of a b-tree cell (a record: a header of serial types, then the values)
// strictly, so that bytes that are not a record are refused rather than misread: the header's
// length must end exactly where its serial types end, no serial type may be one of the two
// reserved ones, the values must fill the payload to its last byte, and in a UTF-8 file every
// text must be well-formed UTF-8.
class RecordDecoder {
 public:
  // `utf8`: the file's text encoding is UTF-8 (texts are checked); false for either UTF-16.
  explicit RecordDecoder(bool utf8) : utf8_(utf8) {}

  // The record's values, or nullopt when the bytes are no well-formed record. Never reads
  // outside [payload, payload + size).
  std::optional<std::vector<RecordValue>> Decode(const unsigned char* payload,
                                                 std::uint64_t size) const;

  // The number of body bytes of a value of serial type `type`, or -1 for a reserved type.
  static std::int64_t ValueSize(std::uint64_t type);

 private:
  bool utf8_;
};

}  // namespace platform::page
