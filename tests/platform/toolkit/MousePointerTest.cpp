/*
 * Checks that the pointer setting shows in Qt as at most one override cursor, however often it is
 * set. The setting and Qt's cursor stack belong to the whole process, so each test sets the
 * pointer back to 0 at its end and the next one starts from an empty stack.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <vector>

#include "platform/core/Error.h"
#include "platform/toolkit/MousePointer.h"

namespace {

using platform::MousePointer;
using platform::SetMousePointer;

int OverrideDepth() {
  // Pops every override to count them, then pushes the same number back.
  int depth = 0;
  while (QGuiApplication::overrideCursor() != nullptr) {
    QGuiApplication::restoreOverrideCursor();
    ++depth;
  }
  for (int i = 0; i < depth; ++i)
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  return depth;
}

struct PointerCase {
  std::vector<int> settings;
  int pointer;
  int overrides;
};

TEST(MousePointerTest, SettingsMapOntoOneOverrideCursor) {
  const PointerCase cases[] = {
      {{}, 0, 0},      {{11}, 11, 1},  {{11, 11, 11}, 11, 1},
      {{11, 0}, 0, 0}, {{0, 0}, 0, 0}, {{11, 0, 11}, 11, 1},
  };
  for (const PointerCase& c : cases) {
    for (int value : c.settings)
      SetMousePointer(value);
    EXPECT_EQ(MousePointer(), c.pointer);
    EXPECT_EQ(OverrideDepth(), c.overrides);
    if (c.overrides > 0) {
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    SetMousePointer(0);
    // A single 0 has to clear the stack even after 11, 11, 11.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
}

TEST(MousePointerTest, OtherValuesRaise380AndChangeNothing) {
  // Starting from 11 instead of 0 makes a refused value that still resets the pointer show up
  // below.
  SetMousePointer(11);
  for (int value : {1, 10, 12, -1}) {
    try {
      SetMousePointer(value);
      ADD_FAILURE() << value << " accepted";
    } catch (const platform::Error& error) {
      EXPECT_EQ(error.Number(), 380) << value;
    }
    EXPECT_EQ(MousePointer(), 11);
  }
  SetMousePointer(0);
  EXPECT_EQ(OverrideDepth(), 0);
}

}  // namespace
