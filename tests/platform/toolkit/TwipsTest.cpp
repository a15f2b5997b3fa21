/*
 * Checks the conversions between twips and pixels for single lengths, rectangles and widget
 * placement. The expected numbers hold at 96 DPI only, where an inch of 1440 twips is 96 pixels
 * and a pixel is 15 twips. The fixture therefore skips the tests on a screen with another
 * resolution on either axis.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "platform/toolkit/Twips.h"

namespace {

class TwipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    if (screen->logicalDotsPerInchX() != 96 || screen->logicalDotsPerInchY() != 96) {
      GTEST_SKIP() << "the cases are worked out for 96 DPI";
    }
  }
};

struct TwipsCase {
  int twips;
  int pixels;
};

TEST_F(TwipsTest, TwipsToPixelsRoundsToNearestPixel) {
  // The cases lie on both sides of a half: 22 / 15 is 1.47 and gives 1, 23 / 15 is 1.53 and gives
  // 2. Negative lengths mirror this, as -8 / 15 is -0.53 and gives -1.
  const TwipsCase cases[] = {
      {0, 0},  {15, 1},     {1440, 96},  {7, 0},    {8, 1},   {22, 1},
      {23, 2}, {4695, 313}, {8295, 553}, {-15, -1}, {-8, -1}, {255, 17},
  };
  for (const TwipsCase& c : cases) {
    EXPECT_EQ(platform::TwipsToPixelsX(c.twips), c.pixels) << c.twips << " twips";
    EXPECT_EQ(platform::TwipsToPixelsY(c.twips), c.pixels) << c.twips << " twips";
  }
}

TEST_F(TwipsTest, PixelsToTwipsIsFifteenAPixel) {
  const TwipsCase cases[] = {{0, 0}, {15, 1}, {1440, 96}, {-30, -2}};
  for (const TwipsCase& c : cases) {
    EXPECT_EQ(platform::PixelsToTwipsX(c.pixels), c.twips) << c.pixels << " px";
    EXPECT_EQ(platform::PixelsToTwipsY(c.pixels), c.twips) << c.pixels << " px";
  }
}

TEST_F(TwipsTest, RectanglesThatMeetInTwipsMeetInPixels) {
  // 1308 + 1307 twips: each rounds down alone (87.2, 87.13 px), so rounding sizes on their
  // own would leave a one-pixel gap between the two; rounding edges does not.
  const QRect first = platform::TwipsRect(1308, 0, 1307, 100);
  const QRect second = platform::TwipsRect(2615, 0, 100, 100);
  EXPECT_EQ(first.x() + first.width(), second.x());
  EXPECT_EQ(platform::TwipsRect(120, 4695, 1200, 330), QRect(8, 313, 80, 22));
}

TEST_F(TwipsTest, PlaceTwipsSetsGeometryInParent) {
  QWidget parent;
  QWidget child(&parent);
  // Multiples of 15 throughout, so no rounding takes part: 2160 / 15 is 144 and 6015 / 15 is 401.
  platform::PlaceTwips(child, 2160, 240, 6015, 3975);
  EXPECT_EQ(child.geometry(), QRect(144, 16, 401, 265));
}

}  // namespace
