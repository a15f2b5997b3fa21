/*
 * Turns the raw payload of a b-tree cell into typed values, or refuses it whole. Decode first
 * walks the header, summing the body sizes that ValueSize gives, and reads values only once header
 * and body are known to fill the payload exactly. That order is what lets the second pass read
 * without bounds checks of its own.
 */
#include "platform/engine/page/RecordDecoder.h"

#include <cstring>

#include "platform/engine/page/PageBytes.h"

namespace platform::page {
namespace {

// More columns than SQLite writes in one record (its default limit is 2000 columns).
constexpr std::uint64_t kMaxColumns = 2000;

bool WellFormedUtf8(const unsigned char* text, std::uint64_t size) {
  std::uint64_t i = 0;
  while (i < size) {
    const unsigned char lead = text[i];
    std::uint64_t extra = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xe0) == 0xc0) {
      extra = 1;
      code = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      extra = 2;
      code = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    // Written as a subtraction so that no index past the end is formed; a sequence cut off by the
    // end of the text is refused.
    if (size - i <= extra)
      return false;
    for (std::uint64_t k = 1; k <= extra; ++k) {
      if ((text[i + k] & 0xc0) != 0x80)
        return false;
      code = (code << 6) | (text[i + k] & 0x3f);
    }
    // Overlong forms and values outside Unicode are no text SQLite wrote.
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // The bytes c0 80 decode to 0, below the 0x80 that a two-byte form must reach, and are
    // refused.
    if (code < kLeast[extra] || code > 0x10ffff)
      return false;
    i += extra + 1;
  }
  return true;
}

// Starts from all ones when the top bit is set, which extends the sign of short integers: ff fe
// gives -2, 00 80 gives 128. `size` must be at least 1, as p[0] is read first.
std::int64_t SignedBigEndian(const unsigned char* p, std::int64_t size) {
  std::uint64_t value = (p[0] & 0x80) ? ~std::uint64_t{0} : 0;
  for (std::int64_t i = 0; i < size; ++i)
    value = (value << 8) | p[i];
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::int64_t RecordDecoder::ValueSize(std::uint64_t type) {
  static constexpr std::int64_t kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
  if (type < 12)
    return kFixed[type];
  // Even types are blobs and odd ones texts, so 16 and 17 both mean 2 bytes. Halving keeps even
  // the largest type within a positive int64.
  return static_cast<std::int64_t>((type - 12) / 2);
}

// For example, 03 01 11 05 68 69 has a 3-byte header with types 1 and 17, then 1 + 2 body bytes,
// and gives the integer 5 and the text "hi".
std::optional<std::vector<RecordValue>> RecordDecoder::Decode(const unsigned char* payload,
                                                              std::uint64_t size) const {
  std::uint32_t at = 0;
  std::uint64_t headerSize = 0;
  if (size == 0 || size > 0xffffffffu || !PageBytes::Varint(payload, size, at, headerSize))
    return std::nullopt;
  // The header's length counts its own varint, so it cannot be less than what was just read.
  if (headerSize < at || headerSize > size)
    return std::nullopt;
  std::vector<std::uint64_t> types;
  std::uint64_t bodySize = 0;
  while (at < headerSize) {
    std::uint64_t type = 0;
    if (!PageBytes::Varint(payload, headerSize, at, type))
      return std::nullopt;
    const std::int64_t length = ValueSize(type);
    if (length < 0 || types.size() == kMaxColumns)
      return std::nullopt;
    bodySize += static_cast<std::uint64_t>(length);
    // Checked after each addition, so the sum cannot wrap around however large the claimed lengths
    // are.
    if (bodySize > size)
      return std::nullopt;
    types.push_back(type);
  }
  if (at != headerSize || headerSize + bodySize != size)
    return std::nullopt;

  std::vector<RecordValue> values(types.size());
  std::uint64_t body = headerSize;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const std::uint64_t type = types[i];
    const std::int64_t length = ValueSize(type);
    const unsigned char* p = payload + body;
    RecordValue& value = values[i];
    if (type == 0) {
      value.kind = RecordValue::Kind::Null;
    } else if (type <= 6) {
      value.kind = RecordValue::Kind::Integer;
      value.integer = SignedBigEndian(p, length);
    } else if (type == 7) {
      value.kind = RecordValue::Kind::Real;
      std::uint64_t bits = 0;
      for (int k = 0; k < 8; ++k)
        bits = (bits << 8) | p[k];
      std::memcpy(&value.real, &bits, sizeof bits);
    } else if (type == 8 || type == 9) {
      // Types 8 and 9 carry the value in the type itself and take no body bytes.
      value.kind = RecordValue::Kind::Integer;
      value.integer = type == 9 ? 1 : 0;
    } else {
      const bool text = type % 2 == 1;
      if (text && utf8_ && !WellFormedUtf8(p, static_cast<std::uint64_t>(length)))
        return std::nullopt;
      value.kind = text ? RecordValue::Kind::Text : RecordValue::Kind::Blob;
      value.bytes.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
    }
    body += static_cast<std::uint64_t>(length);
  }
  return values;
}

}  // namespace platform::page
