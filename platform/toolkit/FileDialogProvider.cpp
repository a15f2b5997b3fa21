#include "platform/toolkit/FileDialogProvider.h"

#include "platform/toolkit/QtFileDialogProvider.h"

namespace platform {

namespace {

// nullptr: the real dialog. Set only through ScopedFileDialogProvider, on the GUI thread.
FileDialogProvider* currentProvider = nullptr;

}  // namespace

FileDialogProvider& CurrentFileDialogProvider() {
  static QtFileDialogProvider real;
  return currentProvider != nullptr ? *currentProvider : real;
}

ScopedFileDialogProvider::ScopedFileDialogProvider(FileDialogProvider& provider)
    : previous_(currentProvider) {
  currentProvider = &provider;
}

ScopedFileDialogProvider::~ScopedFileDialogProvider() {
  currentProvider = previous_;
}

}  // namespace platform
