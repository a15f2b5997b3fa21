/*
 * Checks LoadMessageText against text 600, whole and with marker and replacement pairs put in, and
 * checks that an unknown number raises an error.
 */
#include <gtest/gtest.h>

#include "platform/core/Error.h"
#include "run/MessageText.h"

namespace quorrel {
namespace {

TEST(LoadMessageText, GivesText600UnchangedWithoutReplacements) {
  EXPECT_EQ(LoadMessageText(600, {}), "Error determining disk space free for drive ");
}

struct ReplaceCase {
  const char* name;
  std::vector<std::string> replacements;
  std::string text;
};

// The list is read in pairs: {"drive", "volume", "free"} turns "drive" into "volume", and "free"
// has no partner, so it stays in the text. "disk" to "disk disk" must give two words, so a
// replacement is not searched again for its own marker.
class LoadMessageTextReplacing : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(LoadMessageTextReplacing, ReplacesEveryMarker) {
  EXPECT_EQ(LoadMessageText(600, GetParam().replacements), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadMessageTextReplacing,
    ::testing::Values(
        ReplaceCase{
            "OnePair", {"drive ", "disk D"}, "Error determining disk space free for disk D"},
        ReplaceCase{"EveryOccurrence", {"e", "E"}, "Error dEtErmining disk spacE frEE for drivE "},
        ReplaceCase{"OddLastEntryIgnored",
                    {"drive", "volume", "free"},
                    "Error determining disk space free for volume "},
        ReplaceCase{"ReplacementHoldingItsMarker",
                    {"disk", "disk disk"},
                    "Error determining disk disk space free for drive "},
        ReplaceCase{
            "EmptyMarkerIgnored", {"", "x"}, "Error determining disk space free for drive "}),
    [](const auto& info) { return info.param.name; });

TEST(LoadMessageText, RaisesForAnUnknownText) {
  EXPECT_THROW(LoadMessageText(599, {}), platform::Error);
}

}  // namespace
}  // namespace quorrel
