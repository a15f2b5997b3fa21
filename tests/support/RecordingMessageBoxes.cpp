/*
 * Answers message boxes in place of a user. Show takes the next queued answer or falls back to a
 * default, checks it against the buttons that the style offers, and records the box before it
 * returns. Its complaints are non-fatal GoogleTest failures, so the caller still gets an answer.
 */
#include "tests/support/RecordingMessageBoxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quorrel::test {

namespace {

// The answers that a box's buttons (the low four bits of its style) can give, first
// button first.
std::vector<int> PossibleAnswers(int style) {
  // Higher bits of the style play no part: 36 & 15 is 4, so style 36 allows the answers 6 and 7.
  switch (style & 0x0f) {
    case 0:
      return {1};
    case 1:
      return {1, 2};
    case 2:
      return {3, 4, 5};
    case 3:
      return {6, 7, 2};
    case 4:
      return {6, 7};
    case 5:
      return {4, 2};
    default:
      return {};
  }
}

}  // namespace

RecordingMessageBoxes::RecordingMessageBoxes() : scope_(*this) {}

RecordingMessageBoxes::~RecordingMessageBoxes() = default;

void RecordingMessageBoxes::QueueAnswer(int answer) {
  answers_.push_back(answer);
}

int RecordingMessageBoxes::Show(const std::string& text, int style, const std::string& title) {
  Box box{text, style, title, 0};
  const std::vector<int> possible = PossibleAnswers(style);
  if (possible.empty())
    ADD_FAILURE() << "message box with unknown buttons, style " << style;

  if (!answers_.empty()) {
    box.answer = answers_.front();
    answers_.pop_front();
  } else {
    if (failOnUnexpected_) {
      ADD_FAILURE() << "unexpected message box: \"" << text << "\" (style " << style << ", title \""
                    << title << "\")";
    }
    box.answer = defaultAnswer_.value_or(possible.empty() ? 1 : possible.front());
  }
  if (!possible.empty() &&
      std::find(possible.begin(), possible.end(), box.answer) == possible.end()) {
    ADD_FAILURE() << "answer " << box.answer << " is no button of the box \"" << text
                  << "\" (style " << style << ")";
  }
  boxes_.push_back(box);
  // The hook sees the recorded box with its answer already chosen. Its reference lasts only until
  // boxes_ grows or is cleared; the return value comes from the local copy.
  if (onShow_)
    onShow_(boxes_.back());
  return box.answer;
}

}  // namespace quorrel::test
