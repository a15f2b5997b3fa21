#include "platform/toolkit/DoEvents.h"

#include <QCoreApplication>
#include <utility>

namespace platform {

namespace {

std::function<void()> currentHook;

}  // namespace

void DoEvents() {
  // A copy, so that a hook that installs or removes hooks does not destroy itself mid-call.
  if (currentHook) {
    const std::function<void()> hook = currentHook;
    hook();
  }
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::processEvents();
}

ScopedDoEventsHook::ScopedDoEventsHook(std::function<void()> hook)
    : previous_(std::exchange(currentHook, std::move(hook))) {}

ScopedDoEventsHook::~ScopedDoEventsHook() {
  currentHook = std::move(previous_);
}

}  // namespace platform
