#pragma once

#include <cstdint>
#include <vector>

namespace platform {
class RawFileReader;
}

namespace platform::page {

// The pages of a database file that may be damaged anywhere, its header included. The page
// size comes from the header when the header is sound (magic, a valid page size and the fixed
// payload fractions); otherwise it is the size under which most of the first pages of the file
// are well-formed b-tree pages. What lies past the end of a truncated file reads as zeros.
class PageReader {
 public:
  // Reads the header and works out the page layout. Throws platform::Error (57) when the
  // file cannot be read. A file in which no page size finds a single b-tree page gets
  // PageSize() 0 and no pages.
  explicit PageReader(const RawFileReader& file);

  std::uint32_t PageSize() const { return pageSize_; }
  // The bytes of a page that b-tree content may use (the page less its reserved bytes).
  std::uint32_t Usable() const { return usable_; }
  // Pages the file holds, the last one perhaps in part.
  std::uint32_t PageCount() const { return pageCount_; }
  // Whether the 100-byte header was taken as it stands.
  bool HeaderSound() const { return headerSound_; }
  // The text encoding the header gives (1 UTF-8, 2 UTF-16le, 3 UTF-16be), 0 when unknown.
  std::uint32_t Encoding() const { return encoding_; }
  // From a sound header: the first freelist trunk page and the number of free pages, and
  // whether the file keeps pointer-map pages (auto-vacuum).
  std::uint32_t FirstFreelistTrunk() const { return freelistTrunk_; }
  std::uint32_t FreelistPages() const { return freelistCount_; }
  bool AutoVacuum() const { return autoVacuum_; }

  // Reads pages [first, first + count) into `buffer`, PageSize() bytes each. Throws
  // platform::Error (57) when the read fails.
  void Read(std::uint32_t first, std::uint32_t count, std::vector<unsigned char>& buffer) const;

  // The page size under which `bytes` (the start of a file) hold the most well-formed b-tree
  // pages, with `reserved` bytes at the end of each page, or 0 when none does.
  static std::uint32_t GuessPageSize(const std::vector<unsigned char>& bytes,
                                     std::uint32_t reserved);

 private:
  const RawFileReader& file_;
  std::uint32_t pageSize_ = 0;
  std::uint32_t usable_ = 0;
  std::uint32_t pageCount_ = 0;
  bool headerSound_ = false;
  std::uint32_t encoding_ = 0;
  std::uint32_t freelistTrunk_ = 0;
  std::uint32_t freelistCount_ = 0;
  bool autoVacuum_ = false;
};

}  // namespace platform::page
