#include <gtest/gtest.h>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "run/TextFunctions.h"

namespace quorrel {
namespace {

struct StemCase {
  const char* name;
  std::string text;
  std::int64_t length;
  std::string lessThree;  // Left(text, Len(text) - 3)
};

class NameStem : public ::testing::TestWithParam<StemCase> {};

// The run cuts a listed name's last three characters to form its stem: letters outside
// ASCII must count as one character each and must never be cut in half.
TEST_P(NameStem, CountsAndCutsCharacters) {
  const StemCase& c = GetParam();
  EXPECT_EQ(Len(c.text), c.length);
  EXPECT_EQ(Left(c.text, Len(c.text) - 3), c.lessThree);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameStem,
    ::testing::Values(
        StemCase{"ThreeLetterExtension", "C:\\data\\sales.mdb", 17, "C:\\data\\sales."},
        StemCase{"NoExtension", "C:\\data\\sales", 13, "C:\\data\\sa"},
        StemCase{"ExactlyThree", "abc", 3, ""},
        StemCase{"AccentedExtension", "Q:\\b\xC3\xA9.m\xC3\xA9\x64", 9, "Q:\\b\xC3\xA9."},
        StemCase{"FourByteLetters", "Q:\\\xF0\x9F\x93\x81.\xF0\x9F\x93\x81\xF0\x9F\x93\x81x", 8,
                 "Q:\\\xF0\x9F\x93\x81."}),
    [](const auto& info) { return info.param.name; });

TEST(TextFunctions, LeftOfANegativeCountIsAnInvalidArgument) {
  try {
    Left("ab", -1);
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.Number(), platform::err::kInvalidProcedureCall);
  }
  EXPECT_EQ(Left("ab", 5), "ab");
}

TEST(TextFunctions, UpperCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("c:"), "C:");
  EXPECT_EQ(UpperCase("\\:"), "\\:");
  EXPECT_EQ(UpperCase("\xC3\xA9:"), "\xC3\xA9:");
}

}  // namespace
}  // namespace quorrel
