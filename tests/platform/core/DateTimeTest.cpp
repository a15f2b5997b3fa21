/*
 * Parses ISO texts into date-times and writes them back, and checks which texts are refused and
 * when a value has a time part.
 */
#include <gtest/gtest.h>

#include "platform/core/DateTime.h"

namespace platform {
namespace {

TEST(DateTime, ReadsTheFormsTheEngineStores) {
  EXPECT_EQ(DateTime::FromIso("2026-12-22 09:05:07"), (DateTime{2026, 12, 22, 9, 5, 7}));
  EXPECT_EQ(DateTime::FromIso("2026-12-22T23:59:59"), (DateTime{2026, 12, 22, 23, 59, 59}));
  EXPECT_EQ(DateTime::FromIso("2024-02-29"), (DateTime{2024, 2, 29, 0, 0, 0}));
}

TEST(DateTime, RefusesWhatIsNoDate) {
  // 2023 is no leap year, so 29 February fails here, hour 24 is out of range, and a time needs its
  // seconds.
  for (const char* text : {"", "2026-13-01", "2023-02-29", "2026-12-22 24:00:00", "2026/12/22",
                           "2026-12-22 09:05", "yesterday"}) {
    EXPECT_FALSE(DateTime::FromIso(text).has_value()) << text;
  }
}

TEST(DateTime, RoundTripsThroughIso) {
  const DateTime value{1999, 1, 2, 3, 4, 5};
  EXPECT_EQ(DateTime::FromIso(value.ToIso()), value);
  EXPECT_FALSE((DateTime{2026, 1, 1, 0, 0, 0}).HasTimePart());
  EXPECT_TRUE((DateTime{2026, 1, 1, 0, 0, 1}).HasTimePart());
}

}  // namespace
}  // namespace platform
