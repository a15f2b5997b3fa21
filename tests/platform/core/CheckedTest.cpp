/*
 * Narrows 64-bit values at the edges of the signed 16-bit and 32-bit ranges, expecting the same
 * value back where it fits and a thrown Error where it does not.
 */
#include <gtest/gtest.h>

#include "platform/core/Checked.h"

namespace platform {
namespace {

struct NarrowCase {
  std::int64_t value;
  bool fits16;
  bool fits32;
};

class CheckedNarrowing : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(CheckedNarrowing, FitsOrOverflows) {
  const NarrowCase& c = GetParam();
  if (c.fits16) {
    EXPECT_EQ(ToInt16(c.value), c.value);
  } else {
    // Caught by hand because the error's number is checked too, not just its type.
    try {
      ToInt16(c.value);
      ADD_FAILURE() << c.value << " should overflow 16 bits";
    } catch (const Error& error) {
      EXPECT_EQ(error.Number(), err::kOverflow);
    }
  }
  if (c.fits32) {
    EXPECT_EQ(ToInt32(c.value), c.value);
  } else {
    EXPECT_THROW(ToInt32(c.value), Error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, CheckedNarrowing,
    ::testing::Values(NarrowCase{32767, true, true}, NarrowCase{32768, false, true},
                      NarrowCase{-32768, true, true}, NarrowCase{-32769, false, true},
                      NarrowCase{2147483647, false, true}, NarrowCase{2147483648LL, false, false},
                      NarrowCase{-2147483648LL, false, true},
                      NarrowCase{-2147483649LL, false, false}));

TEST(Checked, ThreeTimesALongFileOverflows) {
  // The 64-bit factor keeps the product itself from overflowing: 2147483646 is one below the
  // 32-bit maximum, the next multiple, 2147483649, two above it.
  EXPECT_EQ(ToInt32(3 * std::int64_t{715827882}), 2147483646);
  EXPECT_THROW(ToInt32(3 * std::int64_t{715827883}), Error);
}

}  // namespace
}  // namespace platform
