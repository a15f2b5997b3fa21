#include "platform/toolkit/MessageBox.h"

#include "platform/toolkit/QtMessageBoxProvider.h"

namespace platform {

namespace {

// nullptr: the real boxes. Set only through ScopedMessageBoxProvider, on the one GUI thread.
MessageBoxProvider* currentProvider = nullptr;

MessageBoxProvider& Provider() {
  static QtMessageBoxProvider real;
  return currentProvider != nullptr ? *currentProvider : real;
}

}  // namespace

int MsgBox(const std::string& text, int style, const std::string& title) {
  return Provider().Show(text, style, title.empty() ? AppTitle() : title);
}

ScopedMessageBoxProvider::ScopedMessageBoxProvider(MessageBoxProvider& provider)
    : previous_(currentProvider) {
  currentProvider = &provider;
}

ScopedMessageBoxProvider::~ScopedMessageBoxProvider() {
  currentProvider = previous_;
}

std::string AppTitle() {
  return "Quorrel";
}

}  // namespace platform
