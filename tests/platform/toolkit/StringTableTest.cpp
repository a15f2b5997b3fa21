/*
 * Checks that text 600 comes back character for character and that numbers without a text raise
 * error 326.
 */
#include <gtest/gtest.h>

#include "platform/core/Error.h"
#include "platform/toolkit/StringTable.h"

namespace {

TEST(StringTableTest, Text600IsExactWithItsTrailingBlank) {
  EXPECT_EQ(platform::LoadResString(600), "Error determining disk space free for drive ");
}

TEST(StringTableTest, UnknownNumbersRaise326) {
  // 599 and 601 are the direct neighbours of 600.
  for (int id : {0, 1, 599, 601, -600}) {
    try {
      platform::LoadResString(id);
      ADD_FAILURE() << id << " found";
    } catch (const platform::Error& error) {
      EXPECT_EQ(error.Number(), 326) << id;
    }
  }
}

}  // namespace
