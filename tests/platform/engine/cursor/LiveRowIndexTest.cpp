// The index of live entries and holes behind cursor positions, checked step by step against
// a plain list of flags.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/engine/LiveRowIndex.h"

namespace quorrel::test {
namespace {

using platform::LiveRowIndex;

// One flag per entry, true while it is live. A removed entry keeps its slot as false, so entry
// numbers never shift; answers come from plain scans.
struct Model {
  std::vector<bool> live;

  // Counts the live entries before this one, itself left out. With flags 1, 0, 1, entry 2 gives 1,
  // and entry 3, one past the end, gives 2.
  std::size_t PositionOf(std::size_t entry) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < entry; ++i)
      count += live[i];
    return count;
  }
  std::optional<std::size_t> Next(std::optional<std::size_t> entry) const {
    for (std::size_t i = entry ? *entry + 1 : 0; i < live.size(); ++i) {
      if (live[i])
        return i;
    }
    return std::nullopt;
  }
  std::optional<std::size_t> Previous(std::optional<std::size_t> entry) const {
    // The test comes before the decrement, so the unsigned index stops at 0 without wrapping.
    // Entry 0 gives nothing, and the given entry is itself left out.
    for (std::size_t i = entry ? *entry : live.size(); i-- > 0;) {
      if (live[i])
        return i;
    }
    return std::nullopt;
  }
};

void ExpectSame(const LiveRowIndex& index, const Model& model) {
  ASSERT_EQ(index.Size(), model.live.size());
  std::size_t position = 0;
  // Goes one past the last entry, where PositionOf still has an answer, the live count; the other
  // questions need a real entry.
  for (std::size_t entry = 0; entry <= model.live.size(); ++entry) {
    ASSERT_EQ(index.PositionOf(entry), model.PositionOf(entry)) << "entry " << entry;
    if (entry == model.live.size())
      break;
    ASSERT_EQ(index.IsLive(entry), model.live[entry]);
    // Holes do not advance the position, so after the loop it equals the number of live entries.
    if (model.live[entry]) {
      ASSERT_EQ(index.EntryAt(position++), entry) << "position";
    }
    ASSERT_EQ(index.NextLive(entry), model.Next(entry)) << "after " << entry;
    ASSERT_EQ(index.PreviousLive(entry), model.Previous(entry)) << "before " << entry;
  }
  ASSERT_EQ(index.LiveCount(), position);
  ASSERT_EQ(index.NextLive(std::nullopt), model.Next(std::nullopt));
  ASSERT_EQ(index.PreviousLive(std::nullopt), model.Previous(std::nullopt));
}

// Scripts of appends (+n) and removals (-entry), sized around powers of two where a tree
// of this kind goes wrong first.
struct Script {
  const char* name;
  std::vector<int> steps;
};

// Each script runs twice: appending one entry at a time, and each +n as one AppendLive(n).
class LiveRowIndexScript : public ::testing::TestWithParam<std::tuple<Script, bool>> {};

TEST_P(LiveRowIndexScript, AgreesWithAPlainList) {
  const auto& [script, inBulk] = GetParam();
  LiveRowIndex index;
  Model model;
  ExpectSame(index, model);
  for (const int step : script.steps) {
    if (step > 0 && inBulk) {
      index.AppendLive(static_cast<std::size_t>(step));
      model.live.resize(model.live.size() + static_cast<std::size_t>(step), true);
    } else if (step > 0) {
      for (int i = 0; i < step; ++i) {
        ASSERT_EQ(index.Append(), model.live.size());
        model.live.push_back(true);
      }
    } else {
      // Step -1 removes entry 0 and -16 removes entry 15. A script must not hold 0, which would
      // land here and become a huge entry number.
      const auto entry = static_cast<std::size_t>(-step - 1);
      index.Remove(entry);
      model.live[entry] = false;
    }
    ExpectSame(index, model);
  }
}

// In AppendAfterHolesAcrossPowersOfTwo, 7 entries lose entry 6, entry 7 is added and removed, 9
// more reach entry 16, entry 15 goes, entry 17 is added and entry 0 goes: 18 entries, 14 live.
INSTANTIATE_TEST_SUITE_P(
    Scripts, LiveRowIndexScript,
    ::testing::Combine(
        ::testing::Values(
            Script{"Empty", {}}, Script{"OneRemoved", {1, -1}},
            Script{"RemoveEveryOtherOfSixteen", {16, -1, -3, -5, -7, -9, -11, -13, -15}},
            Script{"RemoveAllThenAppend", {4, -1, -2, -3, -4, 3}},
            Script{"AppendAfterHolesAcrossPowersOfTwo", {7, -7, 1, -8, 9, -16, 1, -1}},
            Script{"RemoveTwice", {3, -2, -2}},
            Script{"LargeWithScatteredHoles", {100, -1, -64, -65, -100, 29, -128, -129, -2, -3}},
            Script{"BulkAfterHolesAtOddSizes", {5, -2, -5, 11, -12, 3, 1, -1, 40}}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_InBulk" : "_OneByOne");
    });

}  // namespace
}  // namespace quorrel::test
