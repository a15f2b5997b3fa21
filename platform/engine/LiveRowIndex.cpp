#include "platform/engine/LiveRowIndex.h"

namespace platform {
namespace {

std::size_t LowBit(std::size_t i) {
  return i & (~i + 1);
}

}  // namespace

std::size_t LiveRowIndex::Append() {
  const std::size_t entry = live_.size();
  live_.push_back(true);
  const std::size_t i = entry + 1;
  // The new node covers (i - lowbit(i), i]: the new entry plus the live entries in
  // (i - lowbit(i), i - 1], which the existing nodes already count.
  tree_.push_back(static_cast<std::uint32_t>(1 + Prefix(i - 1) - Prefix(i - LowBit(i))));
  ++liveCount_;
  return entry;
}

void LiveRowIndex::AppendLive(std::size_t count) {
  const std::size_t old = live_.size();
  const std::size_t oldLive = Prefix(old);
  live_.resize(old + count, true);
  tree_.reserve(tree_.size() + count);
  for (std::size_t i = old + 1; i <= old + count; ++i) {
    const std::size_t start = i - LowBit(i);  // the node covers (start, i]
    if (start >= old) {
      tree_.push_back(static_cast<std::uint32_t>(LowBit(i)));
    } else {
      // Part of the range lies among the old entries, which the old nodes already count;
      // Prefix(start) reads only nodes at or below start < old, all in place.
      tree_.push_back(static_cast<std::uint32_t>(i - old + oldLive - Prefix(start)));
    }
  }
  liveCount_ += count;
}

void LiveRowIndex::Remove(std::size_t entry) {
  if (!live_[entry])
    return;
  live_[entry] = false;
  Add(entry, -1);
  --liveCount_;
}

void LiveRowIndex::Add(std::size_t entry, int delta) {
  for (std::size_t i = entry + 1; i < tree_.size(); i += LowBit(i)) {
    tree_[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(tree_[i]) + delta);
  }
}

std::size_t LiveRowIndex::Prefix(std::size_t count) const {
  std::size_t sum = 0;
  for (std::size_t i = count; i > 0; i -= LowBit(i))
    sum += tree_[i];
  return sum;
}

std::size_t LiveRowIndex::PositionOf(std::size_t entry) const {
  return Prefix(entry);
}

std::size_t LiveRowIndex::EntryAt(std::size_t position) const {
  // Descends the tree: finds the largest prefix length whose live count is `position`;
  // the entry right after that prefix is the one sought.
  std::size_t step = 1;
  while (step * 2 < tree_.size())
    step *= 2;
  std::size_t at = 0;
  std::size_t remaining = position;
  for (; step > 0; step /= 2) {
    const std::size_t next = at + step;
    if (next < tree_.size() && tree_[next] <= remaining) {
      at = next;
      remaining -= tree_[next];
    }
  }
  return at;
}

std::optional<std::size_t> LiveRowIndex::NextLive(std::optional<std::size_t> entry) const {
  const std::size_t before = entry ? PositionOf(*entry + 1) : 0;
  if (before >= liveCount_)
    return std::nullopt;
  return EntryAt(before);
}

std::optional<std::size_t> LiveRowIndex::PreviousLive(std::optional<std::size_t> entry) const {
  const std::size_t before = entry ? PositionOf(*entry) : liveCount_;
  if (before == 0)
    return std::nullopt;
  return EntryAt(before - 1);
}

}  // namespace platform
