/*
 * Works out the page layout of a SQLite file once, at construction, and then serves whole pages by
 * number. The constructor tests the 100-byte header; if it passes, the page size, encoding and
 * freelist fields are taken from it, otherwise GuessPageSize() scores each candidate size on the
 * start of the file. The fields set there don't change afterwards, and Read() turns page numbers
 * into file offsets with them. A file under 512 bytes keeps the zero defaults, so it has no pages.
 */
#include "platform/engine/page/PageReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/engine/RawFileReader.h"
#include "platform/engine/page/BtreePage.h"
#include "platform/engine/page/PageBytes.h"

namespace platform::page {
namespace {

constexpr std::string_view kMagic{"SQLite format 3\0", 16};
constexpr std::uint32_t kMinPageSize = 512;
constexpr std::uint32_t kMaxPageSize = 65536;
// How much of the start of the file the page size is guessed from, and how many pages of it.
constexpr std::size_t kGuessBytes = 4u << 20;
constexpr std::uint32_t kGuessPages = 512;

std::uint32_t PageSizeField(const unsigned char* header) {
  const std::uint32_t raw = (std::uint32_t{header[16]} << 8) | header[17];
  // 65536 does not fit the two-byte field, so the format stores it as 1. Bytes 10 00 (hex) give
  // 4096.
  const std::uint32_t size = raw == 1 ? kMaxPageSize : raw;
  if (size < kMinPageSize || size > kMaxPageSize || (size & (size - 1)) != 0)
    return 0;
  return size;
}

std::uint32_t Get32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

}  // namespace

std::uint32_t PageReader::GuessPageSize(const std::vector<unsigned char>& bytes,
                                        std::uint32_t reserved) {
  std::uint32_t best = 0;
  std::uint32_t bestScore = 0;
  for (std::uint32_t size = kMinPageSize; size <= kMaxPageSize && size <= bytes.size(); size *= 2) {
    // The format needs at least 480 usable bytes a page: 40 reserved bytes rule out 512 (520 >
    // 512) but not 1024.
    if (reserved + 480 > size)
      continue;
    // From a full 4 MiB start, sizes up to 8192 are scored on 512 pages, 65536 on 64.
    const std::uint32_t pages =
        std::min<std::uint32_t>(kGuessPages, static_cast<std::uint32_t>(bytes.size() / size));
    // Page numbers are bounded by what was read; pages beyond it count as plausible.
    const std::uint32_t bound = 0x7fffffff;
    std::uint32_t score = 0;
    for (std::uint32_t i = 0; i < pages; ++i) {
      const PageBytes page(bytes.data() + std::size_t{i} * size, size - reserved);
      // Page 1 carries the file header, so its b-tree header starts at byte 100.
      const std::optional<BtreePage> btree = BtreePage::Parse(page, i == 0 ? 100 : 0, bound);
      // Empty pages prove nothing: a zeroed page is no b-tree page, but a page with no
      // cells fits any size.
      if (btree && btree->CellCount() > 0 && btree->WellFormed())
        ++score;
    }
    // On a tie the smaller size stays; a score of 0 never replaces the initial 0.
    if (score > bestScore) {
      bestScore = score;
      best = size;
    }
  }
  return best;
}

PageReader::PageReader(const RawFileReader& file) : file_(file) {
  const std::int64_t fileSize = file.Size();
  if (fileSize < kMinPageSize)
    return;
  unsigned char header[100];
  file.Read(header, sizeof header, 0);
  const bool magic = std::memcmp(header, kMagic.data(), kMagic.size()) == 0;
  const std::uint32_t fieldSize = PageSizeField(header);
  const bool fractions = header[21] == 64 && header[22] == 32 && header[23] == 32;
  headerSound_ = magic && fieldSize != 0 && fractions && header[20] + 480u <= fieldSize;
  std::uint32_t reserved = 0;
  if (headerSound_) {
    pageSize_ = fieldSize;
    reserved = header[20];
    const std::uint32_t encoding = Get32(header + 56);
    encoding_ = encoding >= 1 && encoding <= 3 ? encoding : 0;
    freelistTrunk_ = Get32(header + 32);
    freelistCount_ = Get32(header + 36);
    autoVacuum_ = Get32(header + 52) != 0;
  } else {
    // At most 32 reserved bytes pass here, so no candidate size is skipped for them.
    if ((magic || (fieldSize != 0 && fractions)) && header[20] + 480u <= kMinPageSize)
      reserved = header[20];
    std::vector<unsigned char> start(
        static_cast<std::size_t>(std::min<std::int64_t>(fileSize, kGuessBytes)));
    file.Read(start.data(), start.size(), 0);
    pageSize_ = GuessPageSize(start, reserved);
    if (pageSize_ == 0)
      return;
  }
  usable_ = pageSize_ - reserved;
  // Rounds up to count a partial last page: 10000 bytes at 4096 make 3 pages.
  const std::int64_t count = (fileSize + pageSize_ - 1) / pageSize_;
  pageCount_ = static_cast<std::uint32_t>(std::min<std::int64_t>(count, 0xfffffffe));
}

void PageReader::Read(std::uint32_t first, std::uint32_t count,
                      std::vector<unsigned char>& buffer) const {
  buffer.resize(std::size_t{count} * pageSize_);
  if (count == 0)
    return;
  // Pages count from 1, so `first` must not be 0; page 3 at 4096 starts at byte 8192.
  file_.Read(buffer.data(), buffer.size(), std::int64_t{first - 1} * pageSize_);
}

}  // namespace platform::page
