#include "platform/engine/DatabaseHeader.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/engine/RawFileReader.h"

namespace platform {
namespace {

constexpr std::string_view kMagic{"SQLite format 3\0", 16};
constexpr std::uint32_t kMinPageSize = 512;
constexpr std::uint32_t kMaxPageSize = 65536;

constexpr unsigned char kTableLeaf = 0x0d;
constexpr unsigned char kTableInterior = 0x05;

std::uint32_t Get16(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 8) | p[1];
}
std::uint32_t Get32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
void Put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The page size a header's bytes 16-17 give, or 0 when they give none.
std::uint32_t PageSizeField(const unsigned char* header) {
  const std::uint32_t raw = Get16(header + 16);
  const std::uint32_t size = raw == 1 ? kMaxPageSize : raw;
  if (size < kMinPageSize || size > kMaxPageSize || (size & (size - 1)) != 0)
    return 0;
  return size;
}

// One page held in memory, read past its end as nothing: every accessor checks its bounds.
class Page {
 public:
  Page(std::vector<unsigned char> bytes, std::uint32_t usable)
      : bytes_(std::move(bytes)), usable_(usable) {}

  std::uint32_t Usable() const { return usable_; }
  bool Has(std::uint32_t offset, std::uint32_t length) const {
    return offset <= usable_ && length <= usable_ - offset;
  }
  const unsigned char* At(std::uint32_t offset) const { return bytes_.data() + offset; }

  // Decodes the SQLite varint at `offset`; false when it runs past the usable area.
  bool Varint(std::uint32_t& offset, std::uint64_t& value) const {
    value = 0;
    for (int i = 0; i < 9; ++i) {
      if (!Has(offset, 1))
        return false;
      const unsigned char byte = bytes_[offset++];
      if (i == 8) {
        value = (value << 8) | byte;
        return true;
      }
      value = (value << 7) | (byte & 0x7f);
      if ((byte & 0x80) == 0)
        return true;
    }
    return true;
  }

 private:
  std::vector<unsigned char> bytes_;
  std::uint32_t usable_;
};

// The bytes a table b-tree cell at `offset` takes on its page, or 0 when it is malformed.
std::uint32_t TableCellSize(const Page& page, std::uint32_t offset, bool leaf,
                            std::uint32_t pageCount) {
  std::uint32_t at = offset;
  std::uint64_t value = 0;
  if (!leaf) {
    if (!page.Has(at, 4))
      return 0;
    const std::uint32_t child = Get32(page.At(at));
    if (child < 2 || child > pageCount)
      return 0;
    at += 4;
    return page.Varint(at, value) ? at - offset : 0;
  }
  std::uint64_t payload = 0;
  if (!page.Varint(at, payload) || !page.Varint(at, value))
    return 0;
  const std::uint64_t usable = page.Usable();
  const std::uint64_t maxLocal = usable - 35;
  std::uint64_t size = at - offset;
  if (payload <= maxLocal) {
    size += payload;
  } else {
    // Same split as SQLite's: the part kept on the page, then a 4-byte overflow page number.
    const std::uint64_t minLocal = (usable - 12) * 32 / 255 - 23;
    const std::uint64_t surplus = minLocal + (payload - minLocal) % (usable - 4);
    size += (surplus <= maxLocal ? surplus : minLocal) + 4;
  }
  if (size < 4)
    size = 4;
  return size <= usable ? static_cast<std::uint32_t>(size) : 0;
}

// Whether the b-tree page header at `headerOffset` describes a well-formed table b-tree page
// of the given usable size: every cell pointer, cell and free block inside the content area,
// which they and the fragmented bytes fill exactly. A wrong page size fails the last test.
bool IsTablePage(const Page& page, std::uint32_t headerOffset, std::uint32_t pageCount) {
  if (!page.Has(headerOffset, 12))
    return false;
  const unsigned char* header = page.At(headerOffset);
  const bool leaf = header[0] == kTableLeaf;
  if (!leaf && header[0] != kTableInterior)
    return false;
  const std::uint32_t headerSize = leaf ? 8 : 12;
  if (!leaf) {
    const std::uint32_t rightChild = Get32(header + 8);
    if (rightChild < 2 || rightChild > pageCount)
      return false;
  }
  const std::uint32_t cells = Get16(header + 3);
  std::uint32_t contentStart = Get16(header + 5);
  if (contentStart == 0)
    contentStart = kMaxPageSize;
  const std::uint32_t fragmented = header[7];
  const std::uint32_t pointersEnd = headerOffset + headerSize + 2 * cells;
  if (fragmented > 60 || contentStart > page.Usable() || contentStart < pointersEnd)
    return false;

  std::uint64_t used = fragmented;
  for (std::uint32_t i = 0; i < cells; ++i) {
    const std::uint32_t cell = Get16(page.At(headerOffset + headerSize + 2 * i));
    if (cell < contentStart)
      return false;
    const std::uint32_t size = TableCellSize(page, cell, leaf, pageCount);
    if (size == 0 || !page.Has(cell, size))
      return false;
    used += size;
  }
  std::uint32_t block = Get16(header + 1);
  std::uint32_t previous = 0;
  while (block != 0) {
    if (block < contentStart || block <= previous || !page.Has(block, 4))
      return false;
    const std::uint32_t size = Get16(page.At(block + 2));
    if (size < 4 || !page.Has(block, size))
      return false;
    used += size;
    previous = block;
    block = Get16(page.At(block));
  }
  return used == page.Usable() - contentStart;
}

// The text encoding (1 UTF-8, 2 UTF-16le, 3 UTF-16be) of the first record on the schema leaf
// page `leaf`, whose first column is the object's type; 0 when it cannot be told.
std::uint32_t EncodingOfFirstRecord(const Page& leaf, std::uint32_t headerOffset) {
  if (!leaf.Has(headerOffset, 10) || leaf.At(headerOffset)[0] != kTableLeaf)
    return 0;
  if (Get16(leaf.At(headerOffset + 3)) == 0)
    return 0;
  std::uint32_t at = Get16(leaf.At(headerOffset + 8));
  std::uint64_t payload = 0, rowid = 0, headerLength = 0, serialType = 0;
  if (!leaf.Varint(at, payload) || !leaf.Varint(at, rowid))
    return 0;
  const std::uint32_t recordStart = at;
  if (!leaf.Varint(at, headerLength) || !leaf.Varint(at, serialType))
    return 0;
  if (serialType < 13 || serialType % 2 == 0 || headerLength > leaf.Usable())
    return 0;
  const std::uint32_t length = static_cast<std::uint32_t>((serialType - 13) / 2);
  const std::uint32_t body = recordStart + static_cast<std::uint32_t>(headerLength);
  if (length == 0 || length > 16 || !leaf.Has(body, length))
    return 0;
  const std::string_view text(reinterpret_cast<const char*>(leaf.At(body)), length);
  for (const std::string_view type : {"table", "index", "view", "trigger"}) {
    if (text == type)
      return SQLITE_UTF8;
    if (text.size() != 2 * type.size())
      continue;
    bool little = true, big = true;
    for (std::size_t i = 0; i < type.size(); ++i) {
      little = little && text[2 * i] == type[i] && text[2 * i + 1] == '\0';
      big = big && text[2 * i] == '\0' && text[2 * i + 1] == type[i];
    }
    if (little)
      return SQLITE_UTF16LE;
    if (big)
      return SQLITE_UTF16BE;
  }
  return 0;
}

Page ReadPage(const RawFileReader& reader, std::uint32_t number, std::uint32_t pageSize,
              std::uint32_t usable) {
  std::vector<unsigned char> bytes(pageSize);
  reader.Read(bytes.data(), bytes.size(), std::int64_t{number - 1} * pageSize);
  return Page(std::move(bytes), usable);
}

}  // namespace

std::optional<DatabaseHeader::Bytes> DatabaseHeader::Rebuild(const RawFileReader& reader) {
  const std::int64_t fileSize = reader.Size();
  if (fileSize < kMinPageSize)
    return std::nullopt;
  Bytes old{};
  reader.Read(old.data(), old.size(), 0);

  // The old header's other fields are kept only where it still agrees with itself: its magic
  // is intact, or its page size field and fixed payload fractions are.
  const bool magicIntact = std::memcmp(old.data(), kMagic.data(), kMagic.size()) == 0;
  const std::uint32_t oldPageSize = PageSizeField(old.data());
  const bool oldFieldsSound = oldPageSize != 0 && old[21] == 64 && old[22] == 32 && old[23] == 32;
  const std::uint32_t reserved = (magicIntact || oldFieldsSound) ? old[20] : 0;

  std::uint32_t pageSize = 0;
  std::uint32_t pageCount = 0;
  for (std::uint32_t size = kMinPageSize; size <= kMaxPageSize && size <= fileSize; size *= 2) {
    if (reserved >= size - 480)
      continue;
    const std::uint32_t count = static_cast<std::uint32_t>((fileSize + size - 1) / size);
    if (IsTablePage(ReadPage(reader, 1, size, size - reserved), kSize, count)) {
      pageSize = size;
      pageCount = count;
      break;
    }
  }
  if (pageSize == 0)
    return std::nullopt;
  const bool keepOld = (magicIntact || oldFieldsSound) && oldPageSize == pageSize;

  const std::uint32_t usable = pageSize - reserved;
  const Page first = ReadPage(reader, 1, pageSize, usable);
  std::uint32_t encoding = EncodingOfFirstRecord(first, kSize);
  if (encoding == 0 && first.At(kSize)[0] == kTableInterior && Get16(first.At(kSize + 3)) > 0) {
    const std::uint32_t child = Get32(first.At(Get16(first.At(kSize + 12))));
    if (child >= 2 && child <= pageCount) {
      encoding = EncodingOfFirstRecord(ReadPage(reader, child, pageSize, usable), 0);
    }
  }
  if (encoding == 0) {
    const std::uint32_t oldEncoding = Get32(old.data() + 56);
    encoding = (keepOld && oldEncoding >= 1 && oldEncoding <= 3) ? oldEncoding : SQLITE_UTF8;
  }

  Bytes header{};
  std::memcpy(header.data(), kMagic.data(), kMagic.size());
  Put16(header.data() + 16, pageSize == kMaxPageSize ? 1 : pageSize);
  header[18] = 1;  // rollback journal for writing and reading
  header[19] = 1;
  header[20] = static_cast<unsigned char>(reserved);
  header[21] = 64;
  header[22] = 32;
  header[23] = 32;
  Put32(header.data() + 24, 1);  // change counter, matched by the version-valid-for below
  Put32(header.data() + 28, pageCount);
  const std::uint32_t oldFormat = Get32(old.data() + 44);
  Put32(header.data() + 40, keepOld ? Get32(old.data() + 40) : 1);  // schema cookie
  Put32(header.data() + 44, keepOld && oldFormat >= 1 && oldFormat <= 4 ? oldFormat : 4);
  Put32(header.data() + 56, encoding);
  if (keepOld) {
    std::memcpy(header.data() + 60, old.data() + 60, 4);  // user version
    std::memcpy(header.data() + 68, old.data() + 68, 4);  // application id
  }
  Put32(header.data() + 92, 1);
  Put32(header.data() + 96, SQLITE_VERSION_NUMBER);
  return header;
}

}  // namespace platform
