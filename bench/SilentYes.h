#pragma once

#include <string>

#include "platform/toolkit/MessageBox.h"

namespace quorrel::bench {

// Answers "Ok to begin?" with Yes and every other box with OK, showing nothing: a whole run
// under a benchmark's timing, with nobody to answer its boxes.
class SilentYes : public platform::MessageBoxProvider {
 public:
  int Show(const std::string&, int style, const std::string&) override {
    return (style & 7) == platform::msgbox::kYesNo ? platform::msgbox::kYes : platform::msgbox::kOk;
  }
};

}  // namespace quorrel::bench
