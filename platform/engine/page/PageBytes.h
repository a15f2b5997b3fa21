#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::page {

// A read-only view of one page's bytes in which every read is checked against the end of the
// view: a read that would run past it fails instead of touching memory beyond. The numbers of
// the file format are big-endian; varints are SQLite's (1 to 9 bytes, 7 bits a byte, the ninth
// byte whole).
class PageBytes {
 public:
  PageBytes(const unsigned char* data, std::uint32_t size) : data_(data), size_(size) {}

  std::uint32_t Size() const { return size_; }
  const unsigned char* Data() const { return data_; }
  bool Has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // Callers check Has() first.
  std::uint32_t U8(std::uint32_t offset) const { return data_[offset]; }
  std::uint32_t U16(std::uint32_t offset) const {
    return (std::uint32_t{data_[offset]} << 8) | data_[offset + 1];
  }
  std::uint32_t U32(std::uint32_t offset) const {
    return (std::uint32_t{data_[offset]} << 24) | (std::uint32_t{data_[offset + 1]} << 16) |
           (std::uint32_t{data_[offset + 2]} << 8) | data_[offset + 3];
  }

  // Decodes the varint at `offset` and moves `offset` past it; false, with `offset` unchanged,
  // when the varint runs past the end of the view.
  bool Varint(std::uint32_t& offset, std::uint64_t& value) const {
    return Varint(data_, size_, offset, value);
  }

  static bool Varint(const unsigned char* data, std::uint64_t size, std::uint32_t& offset,
                     std::uint64_t& value) {
    std::uint64_t result = 0;
    std::uint64_t at = offset;
    for (int i = 0; i < 9; ++i, ++at) {
      if (at >= size)
        return false;
      const unsigned char byte = data[at];
      if (i == 8) {
        result = (result << 8) | byte;
        break;
      }
      result = (result << 7) | (byte & 0x7f);
      if ((byte & 0x80) == 0)
        break;
    }
    offset = static_cast<std::uint32_t>(at + 1);
    value = result;
    return true;
  }

 private:
  const unsigned char* data_;
  std::uint32_t size_;
};

}  // namespace platform::page
