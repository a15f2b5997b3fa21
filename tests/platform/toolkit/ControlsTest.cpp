// The simple controls: line, picture, fixed window, and the event pump.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "platform/toolkit/DoEvents.h"
#include "platform/toolkit/FixedWindow.h"
#include "platform/toolkit/LineControl.h"
#include "platform/toolkit/Picture.h"

namespace {

TEST(LineControlTest, HorizontalLineCoversItsPixelsInItsColour) {
  QWidget parent;
  parent.resize(600, 400);
  // A filled white background makes the grey pixels of the line distinguishable in the grabbed
  // image.
  parent.setAutoFillBackground(true);
  parent.setStyleSheet("background: white");
  // Fifteen units make one pixel: x runs from 180 / 15 = 12 to 7830 / 15 = 522, and y is 4365 / 15
  // = 291. Both end pixels belong to the line, so its width is 522 - 12 + 1 = 511.
  auto* line = new platform::LineControl(180, 4365, 7830, 4365, QColor(128, 128, 128), &parent);
  EXPECT_EQ(line->geometry(), QRect(12, 291, 511, 1));
  EXPECT_EQ(line->Color(), QColor(128, 128, 128));
  EXPECT_TRUE(line->testAttribute(Qt::WA_TransparentForMouseEvents));

  const QImage image = parent.grab().toImage();
  EXPECT_EQ(image.pixelColor(12, 291), QColor(128, 128, 128));
  EXPECT_EQ(image.pixelColor(522, 291), QColor(128, 128, 128));
  // One pixel above the line and one past its right end must keep the background.
  EXPECT_NE(image.pixelColor(300, 290), QColor(128, 128, 128));
  EXPECT_NE(image.pixelColor(523, 291), QColor(128, 128, 128));
}

TEST(LineControlTest, LinesLieBeneathControlsCreatedBefore) {
  QWidget parent;
  auto* button = new QWidget(&parent);
  auto* line = new platform::LineControl(0, 0, 1500, 0, Qt::white, &parent);
  const QObjectList& children = parent.children();
  // Qt keeps children in stacking order, lowest first. The line was created second, so it comes
  // first only if it was lowered.
  EXPECT_LT(children.indexOf(line), children.indexOf(button));
}

TEST(LineControlTest, ReversedEndPointsGiveTheSameBox) {
  QWidget parent;
  // The ends are 100 and 10 pixels; the box starts at the smaller and is 100 - 10 + 1 = 91 wide.
  platform::LineControl line(1500, 300, 150, 300, Qt::black, &parent);
  EXPECT_EQ(line.geometry(), QRect(10, 20, 91, 1));
}

TEST(PictureTest, DrawsSvgStretchedToControl) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("red.svg");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10' width='10' height='10'>"
      "<rect x='0' y='0' width='5' height='10' fill='#ff0000'/></svg>");
  // Closing flushes the data to disk before the picture reads the file.
  file.close();

  platform::Picture picture;
  // The 10 x 10 drawing is stretched 20 times across and 5 times down, so its red left half covers
  // x from 0 to 99. Kept in proportion it would be only 50 pixels wide, and the two red samples
  // could not both hit it.
  picture.resize(200, 50);
  picture.SetSource(path);
  EXPECT_TRUE(picture.Loaded());
  const QImage image = picture.grab().toImage();
  EXPECT_EQ(image.pixelColor(10, 25), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(90, 45), QColor(255, 0, 0));   // stretched to the full height
  EXPECT_NE(image.pixelColor(150, 25), QColor(255, 0, 0));  // and the right half is empty
}

TEST(PictureTest, MissingSourceLeavesControlEmpty) {
  platform::Picture picture;
  picture.SetSource(":/pictures/no-such.svg");
  EXPECT_FALSE(picture.Loaded());
  picture.SetSource("/no/such/file.png");
  EXPECT_FALSE(picture.Loaded());
  picture.resize(20, 20);
  picture.grab();  // paints without a source
}

TEST(PictureTest, ProgramPicturesAndIconsAreResources) {
  // Names starting with ":/" are looked up among the resources linked into the program, so this
  // fails when a picture is left out of them.
  for (const char* source : {":/pictures/start.svg", ":/pictures/finish.svg"}) {
    platform::Picture picture;
    picture.SetSource(source);
    EXPECT_TRUE(picture.Loaded()) << source;
  }
  for (const char* source : {":/icons/quorrel.svg", ":/icons/additem.svg"}) {
    // Constructing a QIcon reports nothing about a missing file; only rendering a pixmap shows
    // whether it can be drawn.
    const QIcon icon(source);
    EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << source;
  }
}

// Widths and heights are in units of fifteen to the pixel; client is in pixels.
struct FixedWindowCase {
  const char* name;
  int outerWidth;
  int outerHeight;
  int minClientWidth;
  int minClientHeight;
  QSize client;
};

TEST(FixedWindowTest, ClientAreaIsOuterLessDecorationsOrGrowsToFit) {
  // Decorations take 120 units across and 405 down, and the larger of the remainder and the
  // minimum wins. For the entry dialog the height left is 2775 - 405 = 2370, less than 2730, so it
  // becomes 2730 / 15 = 182 pixels.
  const FixedWindowCase cases[] = {
      // 8295 x 5175 outer: 8175 x 4770 client; the button row reaching 5025 needs more.
      {"main window, grown", 8295, 5175, 8175, 5100, QSize(545, 340)},
      {"fits", 8295, 5175, 6000, 3000, QSize(545, 318)},
      {"entry dialog, grown", 6750, 2775, 6630, 2730, QSize(442, 182)},
  };
  for (const FixedWindowCase& c : cases) {
    QWidget window;
    platform::MakeFixedWindow(window, 1305, 2460, c.outerWidth, c.outerHeight, c.minClientWidth,
                              c.minClientHeight);
    EXPECT_EQ(window.size(), c.client) << c.name;
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), c.client) << c.name;
    EXPECT_EQ(window.maximumSize(), c.client) << c.name;
    // 1305 / 15 = 87 and 2460 / 15 = 164.
    EXPECT_EQ(window.pos(), QPoint(87, 164)) << c.name;
  }
}

TEST(FixedWindowTest, TitleBarKeepsSystemMenuAndCloseButNoMinMax) {
  QWidget window;
  platform::MakeFixedWindow(window, 0, 0, 3000, 2000, 0, 0);
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(window.isWindow());
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

  QWidget owner;
  QDialog dialog(&owner);
  platform::MakeFixedWindow(dialog, 0, 0, 3000, 2000, 0, 0);
  // Changing the title bar hints must not turn the dialog into a plain window, as replacing all
  // its flags would.
  EXPECT_EQ(dialog.windowType(), Qt::Dialog);
}

TEST(DoEventsTest, RunsPendingEventsAndTheHook) {
  bool timerRan = false;
  // A zero timer fires only when events are processed, so the flag proves that DoEvents ran the
  // event loop.
  QTimer::singleShot(0, [&]() { timerRan = true; });
  int hookCalls = 0;
  {
    platform::ScopedDoEventsHook hook([&]() { ++hookCalls; });
    platform::DoEvents();
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(hookCalls, 1);
    {
      int innerCalls = 0;
      // The inner hook replaces the outer one while it lives: the outer count is 1 before this
      // block and only 2 after the next call outside it. Leaving the block puts the outer hook
      // back.
      platform::ScopedDoEventsHook inner([&]() { ++innerCalls; });
      platform::DoEvents();
      EXPECT_EQ(innerCalls, 1);
    }
    platform::DoEvents();
    EXPECT_EQ(hookCalls, 2);
  }
  // With both hooks gone, events are still pumped but the count stands still.
  platform::DoEvents();
  EXPECT_EQ(hookCalls, 2);
}

TEST(DoEventsTest, HookSeesEventsPostedByItselfProcessed) {
  bool delivered = false;
  // The hook posts its timer during the call, so the flag is set only if DoEvents processes events
  // after running the hook.
  platform::ScopedDoEventsHook hook([&]() { QTimer::singleShot(0, [&]() { delivered = true; }); });
  platform::DoEvents();
  EXPECT_TRUE(delivered);
}

}  // namespace
