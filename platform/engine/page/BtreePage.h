#pragma once

#include <cstdint>
#include <optional>

#include "platform/engine/page/PageBytes.h"

namespace platform::page {

// One b-tree page read from its bytes, every offset checked against the page's usable area.
// Nothing is trusted: a page that claims to be a b-tree page is taken for one only as far as its
// header is consistent (a known page type, a cell pointer array and content area that fit the
// page), and each cell is checked on its own when it is read.
class BtreePage {
 public:
  enum class Kind {
    TableInterior = 0x05,
    TableLeaf = 0x0d,
    IndexInterior = 0x02,
    IndexLeaf = 0x0a
  };

  struct Cell {
    std::uint32_t offset = 0;
    // Interior pages: the child page the cell points to (0 on leaves).
    std::uint32_t child = 0;
    // Table pages: the rowid (leaf) or the key (interior).
    std::int64_t rowid = 0;
    // Leaves and index interior pages: the whole payload, the part stored on this page (from
    // `local`), and the first overflow page (0 when the payload is all local).
    std::uint64_t payloadSize = 0;
    std::uint32_t local = 0;
    std::uint32_t localSize = 0;
    std::uint32_t overflow = 0;
    // The bytes the cell takes on the page.
    std::uint32_t extent = 0;
  };

  // The b-tree page in `bytes` (the page's usable area) whose header starts at `headerOffset`
  // (100 on page 1, else 0), or nullopt when its header is not that of a b-tree page (an
  // unknown page type, or a cell pointer array that does not fit the page).
  // `pageCount` bounds every page number the page names.
  static std::optional<BtreePage> Parse(PageBytes bytes, std::uint32_t headerOffset,
                                        std::uint32_t pageCount);

  Kind Type() const { return kind_; }
  bool IsLeaf() const { return kind_ == Kind::TableLeaf || kind_ == Kind::IndexLeaf; }
  bool IsTable() const { return kind_ == Kind::TableLeaf || kind_ == Kind::TableInterior; }
  std::uint32_t CellCount() const { return cells_; }
  // Interior pages: the right-most child (0 when it names no page of the file).
  std::uint32_t RightChild() const { return rightChild_; }

  // Cell `index` (< CellCount()), or nullopt when its pointer, its varints or its extent do
  // not fit the page, or a page number it holds is outside the file.
  std::optional<Cell> CellAt(std::uint32_t index) const;

  // Whether the page accounts for its content area exactly: the cells, the free blocks and
  // the fragmented bytes fill it with no byte left over and none counted twice. Only a page
  // written by SQLite (under the right page size) passes.
  bool WellFormed() const;

  // The payload part kept on a page of `usable` bytes for a payload of `payloadSize` bytes.
  static std::uint32_t LocalPayload(std::uint64_t payloadSize, std::uint32_t usable, bool table,
                                    bool leaf);

 private:
  BtreePage(PageBytes bytes, Kind kind, std::uint32_t pageCount)
      : bytes_(bytes), kind_(kind), pageCount_(pageCount) {}

  PageBytes bytes_;
  Kind kind_;
  std::uint32_t pageCount_;
  std::uint32_t cells_ = 0;
  std::uint32_t contentStart_ = 0;
  std::uint32_t firstFreeblock_ = 0;
  std::uint32_t fragmented_ = 0;
  std::uint32_t rightChild_ = 0;
  std::uint32_t pointers_ = 0;
  std::uint32_t cellsStart_ = 0;
};

}  // namespace platform::page
