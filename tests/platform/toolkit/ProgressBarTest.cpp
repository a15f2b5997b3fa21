/*
 * Runs a table of range and value changes, each on a fresh bar: `prepare` brings it to a starting
 * state, `act` makes the change under test, and the limits and the value are compared afterwards.
 * The comparison is made whether or not an error came, so a refused change must also leave the bar
 * as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/Error.h"
#include "platform/toolkit/ProgressBar.h"

namespace {

using platform::ProgressBar;

struct ProgressCase {
  std::string name;
  // Runs outside the try block, so it may only make changes that the bar accepts.
  std::function<void(ProgressBar&)> prepare;
  std::function<void(ProgressBar&)> act;
  bool raises380;
  int min;
  int max;
  int value;
};

TEST(ProgressBarTest, RangeAndValueRules) {
  const auto none = [](ProgressBar&) {};
  // The maximum has to stay above the minimum, and an accepted limit moves the value: with 80 set,
  // a maximum of 5 gives 5, while with 30 set, a maximum of 0 is refused and 30 stays.
  const ProgressCase cases[] = {
      {"starts at 0..100, value 0", none, none, false, 0, 100, 0},
      {"value inside", none, [](ProgressBar& b) { b.SetValue(40); }, false, 0, 100, 40},
      {"value at max", none, [](ProgressBar& b) { b.SetValue(100); }, false, 0, 100, 100},
      {"value above max", none, [](ProgressBar& b) { b.SetValue(101); }, true, 0, 100, 0},
      {"value below min", none, [](ProgressBar& b) { b.SetValue(-1); }, true, 0, 100, 0},
      {"max equal to min", none, [](ProgressBar& b) { b.SetMax(0); }, true, 0, 100, 0},
      {"max below min", none, [](ProgressBar& b) { b.SetMax(-5); }, true, 0, 100, 0},
      {"min equal to max", none, [](ProgressBar& b) { b.SetMin(100); }, true, 0, 100, 0},
      {"max of one", none, [](ProgressBar& b) { b.SetMax(1); }, false, 0, 1, 0},
      {"smaller max pulls the value in", [](ProgressBar& b) { b.SetValue(80); },
       [](ProgressBar& b) { b.SetMax(5); }, false, 0, 5, 5},
      {"larger min pushes the value up", [](ProgressBar& b) { b.SetValue(10); },
       [](ProgressBar& b) { b.SetMin(20); }, false, 20, 100, 20},
      {"refused max keeps the value", [](ProgressBar& b) { b.SetValue(30); },
       [](ProgressBar& b) { b.SetMax(0); }, true, 0, 100, 30},
      {"run's set-up: 0 to rows + 1, then a row", none,
       [](ProgressBar& b) {
         b.SetMin(0);
         b.SetMax(4);
         b.SetValue(3);
       },
       false, 0, 4, 3},
  };
  for (const ProgressCase& c : cases) {
    ProgressBar bar;
    c.prepare(bar);
    // Catches both mistakes: an error that was not expected and an expected one that did not come.
    bool raised = false;
    try {
      c.act(bar);
    } catch (const platform::Error& error) {
      raised = true;
      EXPECT_EQ(error.Number(), 380) << c.name;
    }
    EXPECT_EQ(raised, c.raises380) << c.name;
    EXPECT_EQ(bar.Min(), c.min) << c.name;
    EXPECT_EQ(bar.Max(), c.max) << c.name;
    EXPECT_EQ(bar.Value(), c.value) << c.name;
    EXPECT_EQ(bar.value(), c.value) << c.name << " (as Qt draws it)";
  }
}

}  // namespace
