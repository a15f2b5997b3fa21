/*
 * Answers message boxes without a window. Show() first sets apart the boxes that are not Yes/No
 * questions, then settles a question by the flag given beforehand, by the terminal, or as No, in
 * that order. An answer other than Yes sets declined_, which a later Yes does not undo.
 */
#include "tools/run/TerminalMessageBoxes.h"

#include <cctype>
#include <iostream>

#include "tools/run/ProgressReport.h"

namespace quorrel {
namespace {

// The low three bits of the style; flags above them do not disturb the comparison with kYesNo.
constexpr int kButtonsMask = 7;

bool IsYes(std::string answer) {
  for (char& c : answer)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto first = answer.find_first_not_of(" \t");
  // A '\r' is trimmed here so that "yes\r" still counts as Yes.
  const auto last = answer.find_last_not_of(" \t\r");
  if (first == std::string::npos)
    return false;
  answer = answer.substr(first, last - first + 1);
  return answer == "y" || answer == "yes";
}

}  // namespace

TerminalMessageBoxes::TerminalMessageBoxes(ProgressReport& progress, bool assumeYes,
                                           bool askOnTerminal)
    : progress_(progress), assumeYes_(assumeYes), askOnTerminal_(askOnTerminal) {}

int TerminalMessageBoxes::Show(const std::string& text, int style, const std::string& title) {
  if ((style & kButtonsMask) != platform::msgbox::kYesNo) {
    progress_.Message(title + ": " + text);
    return platform::msgbox::kOk;
  }
  int answer = platform::msgbox::kNo;
  if (assumeYes_) {
    progress_.Message(title + ": " + text + " yes");
    answer = platform::msgbox::kYes;
  } else if (askOnTerminal_) {
    progress_.Finished();
    std::cerr << title << ": " << text << " [y/N] " << std::flush;
    std::string line;
    if (std::getline(std::cin, line) && IsYes(line))
      answer = platform::msgbox::kYes;
    // At end of input nobody has pressed Enter, so the prompt's line is ended here.
    if (!std::cin)
      std::cerr << "\n";
  } else {
    progress_.Message(title + ": " + text + " no");
  }
  if (answer != platform::msgbox::kYes)
    declined_ = true;
  return answer;
}

}  // namespace quorrel
