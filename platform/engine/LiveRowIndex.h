#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The entries of a cursor in order, each live or deleted (a hole), with the positions of
// the live ones: the position of an entry is the number of live entries before it. Append,
// delete, position of an entry and entry at a position each take O(log n), so that a grid
// can ask for any position of a large cursor in which rows are being deleted.
class LiveRowIndex {
 public:
  std::size_t Size() const { return live_.size(); }
  std::size_t LiveCount() const { return liveCount_; }
  bool IsLive(std::size_t entry) const { return live_[entry]; }

  // Appends a live entry and returns its index.
  std::size_t Append();
  // Appends `count` live entries at once, in O(count + log n): a cursor that learns its rows
  // a block at a time appends each block with one call.
  void AppendLive(std::size_t count);
  // Makes a live entry a hole; a hole stays one.
  void Remove(std::size_t entry);

  // The number of live entries before `entry` (entry may be Size()).
  std::size_t PositionOf(std::size_t entry) const;
  // The live entry at `position`; position must be below LiveCount().
  std::size_t EntryAt(std::size_t position) const;
  // The first live entry after `entry`, or the first of all when `entry` is nullopt.
  std::optional<std::size_t> NextLive(std::optional<std::size_t> entry) const;
  // The last live entry before `entry`, or the last of all when `entry` is nullopt.
  std::optional<std::size_t> PreviousLive(std::optional<std::size_t> entry) const;

 private:
  void Add(std::size_t entry, int delta);
  std::size_t Prefix(std::size_t count) const;  // live entries among the first `count`

  std::vector<bool> live_;
  // Fenwick tree over live_, 1-based: tree_[i] counts the live entries in
  // (i - lowbit(i), i].
  std::vector<std::uint32_t> tree_{0};
  std::size_t liveCount_ = 0;
};

}  // namespace platform
