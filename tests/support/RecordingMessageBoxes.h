#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/MessageBox.h"

namespace quorrel::test {

// Stands in for the real message boxes for its lifetime: every box is recorded (text,
// style, title as shown, the default title already filled in) and answered at once, without
// a window. Answers come from a queue, in order; when the queue is empty a box gets the
// default answer (SetDefaultAnswer), else its first button (1 for an OK box, 6 for Yes/No).
//
// With FailOnUnexpected(true), a box that finds the queue empty is a test failure
// (ADD_FAILURE, naming the box), still answered as above so that the code under test goes on.
// An answer that the box's buttons cannot give (6 to an OK box) is always a failure.
class RecordingMessageBoxes : public platform::MessageBoxProvider {
 public:
  struct Box {
    std::string text;
    int style = 0;
    std::string title;
    int answer = 0;
  };

  RecordingMessageBoxes();
  ~RecordingMessageBoxes() override;
  RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
  RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

  void QueueAnswer(int answer);
  void SetDefaultAnswer(int answer) { defaultAnswer_ = answer; }
  void FailOnUnexpected(bool fail = true) { failOnUnexpected_ = fail; }
  // Runs while a box is "open", before it is answered (e.g. to look at the windows then).
  void OnShow(std::function<void(const Box&)> hook) { onShow_ = std::move(hook); }

  const std::vector<Box>& Boxes() const { return boxes_; }
  std::size_t PendingAnswers() const { return answers_.size(); }
  void Clear() { boxes_.clear(); }

  int Show(const std::string& text, int style, const std::string& title) override;

 private:
  std::vector<Box> boxes_;
  std::deque<int> answers_;
  std::optional<int> defaultAnswer_;
  bool failOnUnexpected_ = false;
  std::function<void(const Box&)> onShow_;
  platform::ScopedMessageBoxProvider scope_;
};

}  // namespace quorrel::test
