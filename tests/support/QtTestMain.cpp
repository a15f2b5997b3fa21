// The main of every test executable: a QApplication for the whole run (widgets need one;
// engine and file tests do not mind it), then every GoogleTest case. Windows are drawn
// offscreen unless the caller asks for another platform.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName("Quorrel");
  return RUN_ALL_TESTS();
}
