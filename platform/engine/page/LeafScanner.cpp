#include "platform/engine/page/LeafScanner.h"

#include <algorithm>

#include "platform/engine/page/BtreePage.h"
#include "platform/engine/page/PageBytes.h"
#include "platform/engine/page/PageReader.h"
#include "platform/engine/page/RecordDecoder.h"

namespace platform::page {
namespace {

// Pages read at a time in a sequential pass.
constexpr std::uint32_t kChunkBytes = 1u << 20;
// A parent named by two interior pages: the tree above it cannot be told.
constexpr std::uint32_t kConflict = 0xffffffffu;
// Deeper than any b-tree SQLite builds (it refuses files of more than 20 levels).
constexpr int kMaxDepth = 64;
// The longest payload SQLite stores (its default length limit).
constexpr std::uint64_t kMaxPayload = 1000000000;
// Records that decode on a page with a damaged header before its other cells are kept.
constexpr std::size_t kEnoughRecords = 3;

bool AllZero(const unsigned char* data, std::uint32_t size) {
  return std::all_of(data, data + size, [](unsigned char b) { return b == 0; });
}

}  // namespace

LeafScanner::LeafScanner(const PageReader& pages, std::uint32_t encoding)
    : pages_(pages), encoding_(encoding) {}

std::uint32_t LeafScanner::ParentOf(std::uint32_t page) const {
  if (page == 0 || page >= parent_.size() || parent_[page] == kConflict)
    return 0;
  return parent_[page];
}

std::uint32_t LeafScanner::TopOf(std::uint32_t page) const {
  std::uint32_t at = page;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (at >= parent_.size())
      return 0;
    const std::uint32_t up = parent_[at];
    if (up == kConflict)
      return 0;
    if (up == 0)
      return at;
    at = up;
  }
  return 0;  // a cycle
}

bool LeafScanner::IsTreePage(std::uint32_t page) const {
  return page < role_.size() && (role_[page] == kInterior || role_[page] == kLeaf);
}

bool LeafScanner::IsSetAside(std::uint32_t page) const {
  return page < role_.size() && role_[page] == kSetAside;
}

void LeafScanner::MarkFreelist() {
  const std::uint32_t count = pages_.PageCount();
  const std::uint32_t usable = pages_.Usable();
  if (pages_.AutoVacuum()) {
    // Pointer-map pages: page 2, then one every usable/5 + 1 pages.
    const std::uint32_t stride = usable / 5 + 1;
    for (std::uint64_t p = 2; p <= count; p += stride)
      role_[p] = kSetAside;
  }
  std::uint32_t trunk = pages_.FirstFreelistTrunk();
  std::uint64_t remaining = pages_.FreelistPages();
  std::vector<unsigned char> bytes;
  // Each trunk is one of the free pages, so the walk ends within `remaining` trunks.
  while (trunk >= 2 && trunk <= count && remaining > 0 && role_[trunk] != kSetAside) {
    role_[trunk] = kSetAside;
    --remaining;
    pages_.Read(trunk, 1, bytes);
    const PageBytes page(bytes.data(), usable);
    const std::uint32_t leaves = page.U32(4);
    if (leaves > usable / 4 - 2)
      break;
    for (std::uint32_t i = 0; i < leaves && remaining > 0; ++i) {
      const std::uint32_t leaf = page.U32(8 + 4 * i);
      if (leaf >= 2 && leaf <= count)
        role_[leaf] = kSetAside;
      --remaining;
    }
    trunk = page.U32(0);
  }
}

void LeafScanner::MapStructure() {
  const std::uint32_t count = pages_.PageCount();
  parent_.assign(std::size_t{count} + 1, 0);
  role_.assign(std::size_t{count} + 1, kUnknown);
  if (count == 0)
    return;
  MarkFreelist();
  const std::uint32_t size = pages_.PageSize();
  const std::uint32_t perChunk = std::max<std::uint32_t>(1, kChunkBytes / size);
  std::vector<unsigned char> chunk;
  for (std::uint32_t first = 1; first <= count; first += perChunk) {
    const std::uint32_t n = std::min(perChunk, count - first + 1);
    pages_.Read(first, n, chunk);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t number = first + i;
      if (role_[number] == kSetAside)
        continue;
      const unsigned char* data = chunk.data() + std::size_t{i} * size;
      if (AllZero(data, size)) {
        role_[number] = kZero;
        continue;
      }
      const std::optional<BtreePage> btree =
          BtreePage::Parse(PageBytes(data, pages_.Usable()), number == 1 ? 100 : 0, count);
      if (!btree)
        continue;
      if (btree->IsLeaf()) {
        role_[number] = kLeaf;
        continue;
      }
      if (!btree->WellFormed() || btree->RightChild() == 0)
        continue;
      role_[number] = kInterior;
      auto adopt = [&](std::uint32_t child) {
        if (child == number)
          return;
        parent_[child] = parent_[child] == 0 ? number : kConflict;
      };
      for (std::uint32_t c = 0; c < btree->CellCount(); ++c)
        adopt(btree->CellAt(c)->child);
      adopt(btree->RightChild());
    }
  }
}

bool LeafScanner::ReadOverflow(std::uint32_t first, std::uint64_t length,
                               std::vector<unsigned char>& into) {
  const std::uint32_t count = pages_.PageCount();
  const std::uint32_t room = pages_.Usable() - 4;
  std::uint32_t next = first;
  while (length > 0) {
    if (next < 2 || next > count || role_[next] == kSetAside || role_[next] == kOverflow ||
        role_[next] == kInterior)
      return false;
    // Claimed even if the chain fails further on: no page is read for two chains.
    role_[next] = kOverflow;
    pages_.Read(next, 1, page_);
    const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(room, length));
    into.insert(into.end(), page_.begin() + 4, page_.begin() + 4 + piece);
    length -= piece;
    next = PageBytes(page_.data(), 4).U32(0);
  }
  // The last page of a chain names no next page; one that does was not written as this
  // chain's end (an overwritten page, or a chain that is not this payload's).
  return next == 0;
}

void LeafScanner::ScanLeaves(const std::function<void(const FoundRecord&)>& record) {
  const std::uint32_t count = pages_.PageCount();
  unreadable_ = 0;
  if (count == 0)
    return;
  // Overflow pages claimed by an earlier scan are free to be claimed again.
  for (unsigned char& role : role_) {
    if (role == kOverflow)
      role = kUnknown;
  }
  const RecordDecoder decoder(encoding_ == 1);
  const std::uint64_t maxPayload =
      std::min<std::uint64_t>(kMaxPayload, std::uint64_t{count} * pages_.Usable());
  const std::uint32_t size = pages_.PageSize();
  const std::uint32_t perChunk = std::max<std::uint32_t>(1, kChunkBytes / size);
  std::vector<unsigned char> chunk;
  std::vector<unsigned char> payload;
  std::vector<FoundRecord> found;
  std::vector<bool> takenLeaf(std::size_t{count} + 1, false);
  for (std::uint32_t first = 1; first <= count; first += perChunk) {
    const std::uint32_t n = std::min(perChunk, count - first + 1);
    pages_.Read(first, n, chunk);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t number = first + i;
      if (role_[number] != kLeaf && role_[number] != kInterior)
        continue;
      const PageBytes bytes(chunk.data() + std::size_t{i} * size, pages_.Usable());
      const std::optional<BtreePage> leaf = BtreePage::Parse(bytes, number == 1 ? 100 : 0, count);
      // The cells of an index's interior pages are whole records too (keys that divide the
      // tree); a table's interior cells hold only rowids.
      if (!leaf || leaf->CellCount() == 0 || leaf->Type() == BtreePage::Kind::TableInterior)
        continue;
      found.clear();
      const std::uint32_t top = TopOf(number);
      for (std::uint32_t c = 0; c < leaf->CellCount(); ++c) {
        const std::optional<BtreePage::Cell> cell = leaf->CellAt(c);
        if (!cell || cell->payloadSize > maxPayload)
          continue;
        payload.assign(bytes.Data() + cell->local, bytes.Data() + cell->local + cell->localSize);
        if (cell->overflow != 0 &&
            !ReadOverflow(cell->overflow, cell->payloadSize - cell->localSize, payload))
          continue;
        std::optional<std::vector<RecordValue>> values =
            decoder.Decode(payload.data(), payload.size());
        if (!values || values->empty())
          continue;
        found.push_back(FoundRecord{number, top, leaf->IsTable(), cell->rowid, std::move(*values)});
      }
      // A few records that decode are proof enough: bytes that are no record rarely pass the
      // decoder even once.
      if (found.empty() || (2 * found.size() < leaf->CellCount() && found.size() < kEnoughRecords &&
                            !leaf->WellFormed()))
        continue;
      takenLeaf[number] = true;
      for (const FoundRecord& r : found)
        record(r);
    }
  }
  for (std::uint32_t p = 1; p <= count; ++p) {
    const unsigned char role = role_[p];
    if (role == kInterior || role == kSetAside || role == kOverflow || role == kZero)
      continue;
    if (role == kLeaf && takenLeaf[p])
      continue;
    ++unreadable_;
  }
}

}  // namespace platform::page
