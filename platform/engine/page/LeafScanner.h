#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/page/FoundRecord.h"

namespace platform::page {

class PageReader;

// Finds the records of a damaged file by reading every page, whatever the tree above it.
//
// MapStructure() reads each page once and notes which pages are interior b-tree pages (and so
// which page is whose parent), which are free pages (from a sound header's freelist) and which
// are pointer-map pages. ScanLeaves() then reads each page once more and decodes the cells of
// every page that is a table or index leaf or an index's interior page, following overflow
// chains. Every length and page
// number is checked against the page and the file; each overflow page serves one chain at most
// per scan, so the work of a scan is linear in the file however the pages point at each other.
class LeafScanner {
 public:
  // `pages` must outlive the scanner. `encoding` is the file's text encoding (1 UTF-8, 2
  // UTF-16le, 3 UTF-16be), 0 when not known yet: texts are then not checked.
  LeafScanner(const PageReader& pages, std::uint32_t encoding);

  // Throws platform::Error (57) when the file cannot be read.
  void MapStructure();

  // The text encoding records are decoded in from now on, as for the constructor.
  void SetEncoding(std::uint32_t encoding) { encoding_ = encoding; }

  // Calls `record` for each record of each leaf page taken for one, and of each interior page
  // of an index b-tree (whose cells are records as well), in page order. A page
  // is taken when at least half of its cells decode, or three of them, or all of them on a
  // page whose content area adds up; cells that do not decode are left out. Free pages and
  // pointer-map pages are never read as leaves. Throws platform::Error (57) when the file cannot be
  // read, or what `record` throws.
  void ScanLeaves(const std::function<void(const FoundRecord&)>& record);

  // After ScanLeaves(): pages that are none of a well-formed interior page, a leaf taken,
  // a free page, a pointer-map page, an overflow page of a record read, or all zeros.
  std::uint32_t PagesUnreadable() const { return unreadable_; }
  // After MapStructure(): the parent of `page` (0: none known).
  std::uint32_t ParentOf(std::uint32_t page) const;
  std::uint32_t TopOf(std::uint32_t page) const;
  // After MapStructure(): whether `page` is a b-tree page (interior, or a leaf by its header).
  bool IsTreePage(std::uint32_t page) const;
  // Whether `page` is on the freelist or a pointer-map page.
  bool IsSetAside(std::uint32_t page) const;

 private:
  enum Role : unsigned char { kUnknown, kInterior, kLeaf, kSetAside, kOverflow, kZero };

  bool ReadOverflow(std::uint32_t first, std::uint64_t length, std::vector<unsigned char>& into);
  void MarkFreelist();

  const PageReader& pages_;
  std::uint32_t encoding_;
  std::vector<std::uint32_t> parent_;
  std::vector<unsigned char> role_;
  std::vector<unsigned char> page_;
  std::uint32_t unreadable_ = 0;
};

}  // namespace platform::page
