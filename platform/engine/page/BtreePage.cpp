/*
 * Decodes the header and cells of one SQLite b-tree page, refusing offsets outside the page and
 * page numbers outside the file. Parse reads the header and fixes where the pointer array ends;
 * CellAt then decodes one cell on demand within those bounds, asking LocalPayload how much of its
 * payload is stored here. WellFormed runs CellAt over the whole page and is stricter, so
 * LeafScanner can still take cells from a page that fails it.
 */
#include "platform/engine/page/BtreePage.h"

#include <algorithm>
#include <vector>

namespace platform::page {

std::uint32_t BtreePage::LocalPayload(std::uint64_t payloadSize, std::uint32_t usable, bool table,
                                      bool leaf) {
  const std::uint64_t u = usable;
  const std::uint64_t maxLocal = table && leaf ? u - 35 : (u - 12) * 64 / 255 - 23;
  if (payloadSize <= maxLocal)
    return static_cast<std::uint32_t>(payloadSize);
  const std::uint64_t minLocal = (u - 12) * 32 / 255 - 23;
  // Spills so that the overflow pages end up full, if the remainder fits here. With 4096 usable
  // bytes, a 5000-byte table leaf payload keeps 489 + 4511 % 4092 = 908 bytes and fills one
  // overflow page with 4092; for 4500 bytes the sum is 4500, above 4061, so only 489 stay.
  const std::uint64_t surplus = minLocal + (payloadSize - minLocal) % (u - 4);
  return static_cast<std::uint32_t>(surplus <= maxLocal ? surplus : minLocal);
}

std::optional<BtreePage> BtreePage::Parse(PageBytes bytes, std::uint32_t headerOffset,
                                          std::uint32_t pageCount) {
  if (!bytes.Has(headerOffset, 8))
    return std::nullopt;
  const std::uint32_t type = bytes.U8(headerOffset);
  if (type != 0x05 && type != 0x0d && type != 0x02 && type != 0x0a)
    return std::nullopt;
  BtreePage page(bytes, static_cast<Kind>(type), pageCount);
  const std::uint32_t headerSize = page.IsLeaf() ? 8 : 12;
  if (!bytes.Has(headerOffset, headerSize))
    return std::nullopt;
  page.firstFreeblock_ = bytes.U16(headerOffset + 1);
  page.cells_ = bytes.U16(headerOffset + 3);
  // Two bytes cannot hold 65536, so a stored 0 stands for it.
  page.contentStart_ = bytes.U16(headerOffset + 5);
  if (page.contentStart_ == 0)
    page.contentStart_ = 65536;
  page.fragmented_ = bytes.U8(headerOffset + 7);
  page.pointers_ = headerOffset + headerSize;
  if (!page.IsLeaf()) {
    const std::uint32_t right = bytes.U32(headerOffset + 8);
    // A bad right child does not reject the page: its cells stay readable, and 0 tells the caller
    // there is no usable child.
    page.rightChild_ = right >= 2 && right <= pageCount ? right : 0;
  }
  const std::uint64_t pointersEnd = std::uint64_t{page.pointers_} + 2 * std::uint64_t{page.cells_};
  if (pointersEnd > bytes.Size())
    return std::nullopt;
  // Cells lie above the pointer array. The content start the header gives is not trusted
  // for that (one flipped bit in it would hide every cell); only WellFormed() holds the page
  // to it.
  page.cellsStart_ = static_cast<std::uint32_t>(pointersEnd);
  return page;
}

std::optional<BtreePage::Cell> BtreePage::CellAt(std::uint32_t index) const {
  if (index >= cells_)
    return std::nullopt;
  Cell cell;
  cell.offset = bytes_.U16(pointers_ + 2 * index);
  if (cell.offset < cellsStart_ || cell.offset >= bytes_.Size())
    return std::nullopt;
  std::uint32_t at = cell.offset;
  if (!IsLeaf()) {
    if (!bytes_.Has(at, 4))
      return std::nullopt;
    cell.child = bytes_.U32(at);
    // Page 1 is the schema's root and so never a child.
    if (cell.child < 2 || cell.child > pageCount_)
      return std::nullopt;
    at += 4;
  }
  std::uint64_t value = 0;
  if (kind_ == Kind::TableInterior) {
    if (!bytes_.Varint(at, value))
      return std::nullopt;
    cell.rowid = static_cast<std::int64_t>(value);
    cell.extent = at - cell.offset;
    return cell;
  }
  if (!bytes_.Varint(at, cell.payloadSize))
    return std::nullopt;
  if (kind_ == Kind::TableLeaf) {
    if (!bytes_.Varint(at, value))
      return std::nullopt;
    cell.rowid = static_cast<std::int64_t>(value);
  }
  cell.local = at;
  cell.localSize = LocalPayload(cell.payloadSize, bytes_.Size(), IsTable(), IsLeaf());
  const bool overflows = cell.localSize < cell.payloadSize;
  if (!bytes_.Has(at, std::uint64_t{cell.localSize} + (overflows ? 4 : 0)))
    return std::nullopt;
  if (overflows) {
    cell.overflow = bytes_.U32(at + cell.localSize);
    if (cell.overflow < 2 || cell.overflow > pageCount_)
      return std::nullopt;
  }
  // SQLite gives a cell at least 4 bytes, room for a free block's header once it is deleted. A
  // one-byte payload with two one-byte varints takes 3 but counts as 4, which may cross the page
  // end, hence the check below.
  cell.extent = std::max<std::uint32_t>(4, at + cell.localSize + (overflows ? 4 : 0) - cell.offset);
  if (!bytes_.Has(cell.offset, cell.extent))
    return std::nullopt;
  return cell;
}

// True also means that CellAt succeeds for every index; MapStructure dereferences its results on
// that ground.
bool BtreePage::WellFormed() const {
  if (fragmented_ > 60 || contentStart_ < cellsStart_ || contentStart_ > bytes_.Size())
    return false;
  std::uint64_t used = fragmented_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  spans.reserve(cells_);
  for (std::uint32_t i = 0; i < cells_; ++i) {
    const std::optional<Cell> cell = CellAt(i);
    if (!cell)
      return false;
    if (cell->offset < contentStart_)
      return false;
    spans.emplace_back(cell->offset, cell->extent);
    used += cell->extent;
  }
  std::uint32_t block = firstFreeblock_;
  std::uint32_t previous = 0;
  while (block != 0) {
    // Offsets must rise strictly, which also ends the walk on a looping chain.
    if (block < contentStart_ || block <= previous || !bytes_.Has(block, 4))
      return false;
    const std::uint32_t size = bytes_.U16(block + 2);
    if (size < 4 || !bytes_.Has(block, size))
      return false;
    spans.emplace_back(block, size);
    used += size;
    previous = block;
    block = bytes_.U16(block);
  }
  if (used != std::uint64_t{bytes_.Size()} - std::min<std::uint32_t>(contentStart_, bytes_.Size()))
    return false;
  // The sum alone would miss an overlap offset by an equal gap, so neighbours are compared in
  // offset order.
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i - 1].first + spans[i - 1].second > spans[i].first)
      return false;
  }
  return true;
}

}  // namespace platform::page
