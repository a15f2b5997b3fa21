#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace quorrel::test {

// Lets the event loop run until `condition` holds or `timeoutMs` has passed; returns whether
// it holds. For GoogleTest: EXPECT_TRUE(WaitUntil([&] { return ...; })). (Qt's QTRY_ macros
// report to QTest, not to GoogleTest, so a failing one would pass the test.)
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace quorrel::test
