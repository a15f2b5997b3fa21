#pragma once

#include <cstdio>
#include <string>

#include "platform/toolkit/MessageBox.h"

namespace quorrel {

class ProgressReport;

// The message boxes of an unattended run: every box is written to stderr as "title: text"
// (through the progress report, so that it never lands on the bar). A question (a Yes/No
// box) is answered Yes when the user said so beforehand (--yes), else asked on the terminal,
// where only "y" or "yes" is Yes; with neither, it is answered No. OK boxes are answered OK.
// Installed as the process's provider for the object's life.
class TerminalMessageBoxes : public platform::MessageBoxProvider {
 public:
  TerminalMessageBoxes(ProgressReport& progress, bool assumeYes, bool askOnTerminal);

  int Show(const std::string& text, int style, const std::string& title) override;

  // Whether a question was answered No.
  bool Declined() const { return declined_; }

 private:
  ProgressReport& progress_;
  bool assumeYes_;
  bool askOnTerminal_;
  bool declined_ = false;
  platform::ScopedMessageBoxProvider scope_{*this};
};

}  // namespace quorrel
