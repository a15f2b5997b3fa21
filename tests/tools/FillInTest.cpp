#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/run/FillIn.h"

namespace quorrel {
namespace {

struct FillCase {
  const char* label;
  QString text;
  std::vector<std::string> values;
  std::string printed;
};

void PrintTo(const FillCase& c, std::ostream* out) {
  *out << c.label;
}

class FillInTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillInTest, PutsEachValueInItsPlaceByteForByte) {
  const FillCase& c = GetParam();
  std::string filled;
  switch (c.values.size()) {
    case 0:
      filled = FillIn(c.text);
      break;
    case 1:
      filled = FillIn(c.text, {c.values[0]});
      break;
    case 2:
      filled = FillIn(c.text, {c.values[0], c.values[1]});
      break;
    default:
      FAIL() << "the table has at most two values a case";
  }
  EXPECT_EQ(filled, c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FillInTest,
    ::testing::Values(
        FillCase{"in_order", "%1 before, %2 after", {"10", "4"}, "10 before, 4 after"},
        // A translation may need the values in another order.
        FillCase{"reordered", "%2, %1", {"first", "second"}, "second, first"},
        FillCase{"repeated", "%1/%1", {"a"}, "a/a"},
        // A listed name is data: a marker in it is printed, not filled in again.
        FillCase{"marker_in_a_value", "%1 and %2", {"sales%2.mdb", "b"}, "sales%2.mdb and b"},
        // Names are bytes; one that is not valid UTF-8 must come out as it went in.
        FillCase{"not_utf8",
                 "  error: %1\n",
                 {"Z:\\data\\\xff\xfe.mdb"},
                 "  error: Z:\\data\\\xff\xfe.mdb\n"},
        FillCase{"marker_without_value", "%1 %2", {"a"}, "a %2"},
        FillCase{"percent_not_a_marker", "100% of %1, %0", {"x"}, "100% of x, %0"},
        FillCase{"percent_at_the_end", "%1 %", {"x"}, "x %"},
        FillCase{"translated_text_in_utf8",
                 QString::fromUtf8("%1 o\u00f9 %2"),
                 {"a", "b"},
                 "a o\xc3\xb9 b"},
        FillCase{"no_values", "  missing\n", {}, "  missing\n"}));

}  // namespace
}  // namespace quorrel
