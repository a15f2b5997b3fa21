/*
 * Pins down how a variant converts to text, long and boolean, which error number a refused
 * conversion raises, and when two variants are equal. The text and long conversions run as
 * parameter tables, where a row supplies the test's name, the input and the expected result.
 * ErrorOf turns a thrown Error into its number, so that a refusal can be compared as a plain
 * integer.
 */
#include <gtest/gtest.h>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/core/Variant.h"

namespace platform {
namespace {

// Returns 0 when the action completes, so an error numbered 0 could not be told from success. An
// exception of another type passes through and fails the test.
int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.Number();
  }
  return 0;
}

struct TextCase {
  const char* name;
  Variant value;
  std::string text;
};

class VariantText : public ::testing::TestWithParam<TextCase> {};

TEST_P(VariantText, HasItsTextForm) {
  EXPECT_EQ(GetParam().value.ToText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VariantText,
    ::testing::Values(TextCase{"BooleanTrue", Variant(true), "True"},
                      TextCase{"BooleanFalse", Variant(false), "False"},
                      TextCase{"Integer", Variant(std::int16_t{-32768}), "-32768"},
                      TextCase{"Long", Variant(std::int32_t{2147483647}), "2147483647"},
                      TextCase{"Double", Variant(2.5), "2.5"},
                      TextCase{"DateAtMidnightIsDateAlone",
                               Variant(DateTime{2026, 12, 22, 0, 0, 0}), "2026-12-22"},
                      TextCase{"DateWithTime", Variant(DateTime{2026, 12, 22, 9, 5, 7}),
                               "2026-12-22 09:05:07"},
                      TextCase{"String", Variant(" "), " "}),
    [](const auto& info) { return info.param.name; });

TEST(Variant, NullHasNoTextForm) {
  EXPECT_TRUE(Variant().IsNull());
  EXPECT_EQ(ErrorOf([] { Variant().ToText(); }), err::kInvalidUseOfNull);
  EXPECT_EQ(ErrorOf([] { Variant().ToLong(); }), err::kInvalidUseOfNull);
}

struct LongCase {
  const char* name;
  Variant value;
  std::int32_t number;  // expected when error is 0
  int error;
};

class VariantToLong : public ::testing::TestWithParam<LongCase> {};

TEST_P(VariantToLong, ConvertsOrRaises) {
  const LongCase& c = GetParam();
  if (c.error == 0) {
    EXPECT_EQ(c.value.ToLong(), c.number);
  } else {
    EXPECT_EQ(ErrorOf([&] { c.value.ToLong(); }), c.error);
  }
}

// 2.5 lies halfway between 2 and 3 and goes to the even 2. 3e9 is above the 32-bit maximum of
// 2147483647 and must raise, not wrap.
INSTANTIATE_TEST_SUITE_P(
    Kinds, VariantToLong,
    ::testing::Values(LongCase{"TrueIsMinusOne", Variant(true), -1, 0},
                      LongCase{"FalseIsZero", Variant(false), 0, 0},
                      LongCase{"HalfRoundsToEven", Variant(2.5), 2, 0},
                      LongCase{"NumericString", Variant("-7"), -7, 0},
                      LongCase{"WordIsNoNumber", Variant("seven"), 0, err::kTypeMismatch},
                      LongCase{"EmptyIsNoNumber", Variant(""), 0, err::kTypeMismatch},
                      LongCase{"TooLarge", Variant(3e9), 0, err::kOverflow},
                      LongCase{"DateIsNoNumber", Variant(DateTime{}), 0, err::kTypeMismatch}),
    [](const auto& info) { return info.param.name; });

TEST(Variant, BooleanReadsWordsAndNumbers) {
  EXPECT_TRUE(Variant("true").ToBoolean());
  EXPECT_FALSE(Variant("FALSE").ToBoolean());
  EXPECT_TRUE(Variant(std::int32_t{-1}).ToBoolean());
  EXPECT_FALSE(Variant(std::int16_t{0}).ToBoolean());
  EXPECT_EQ(ErrorOf([] { Variant("maybe").ToBoolean(); }), err::kTypeMismatch);
}

// The same number 1 in 32 and in 16 bits is unequal, and so are a text and the boolean whose text
// form it matches. Two nulls are equal here, unlike in SQL.
TEST(Variant, EqualityIsKindAndValue) {
  EXPECT_EQ(Variant(std::int32_t{1}), Variant(std::int32_t{1}));
  EXPECT_NE(Variant(std::int32_t{1}), Variant(std::int16_t{1}));
  EXPECT_NE(Variant("True"), Variant(true));
  EXPECT_EQ(Variant(), Variant::Null());
}

}  // namespace
}  // namespace platform
