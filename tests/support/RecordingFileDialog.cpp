/*
 * Answers each open-file dialog from a queue that the test fills beforehand. The three Queue
 * methods append to one script_, so answers of different kinds come back in the order they were
 * queued. ShowOpen records the request first, so a showing that is cancelled or throws is in the
 * record too.
 */
#include "tests/support/RecordingFileDialog.h"

#include <gtest/gtest.h>

namespace quorrel::test {

// scope_ is the last member, so it is given this object once the queue and the records exist, and
// is destroyed before them.
RecordingFileDialog::RecordingFileDialog() : scope_(*this) {}

RecordingFileDialog::~RecordingFileDialog() = default;

void RecordingFileDialog::QueueFile(std::string drivePath) {
  script_.emplace_back(std::move(drivePath));
}

void RecordingFileDialog::QueueCancel() {
  script_.emplace_back(Cancel{});
}

void RecordingFileDialog::QueueError(platform::Error error) {
  script_.emplace_back(std::move(error));
}

std::optional<std::string> RecordingFileDialog::ShowOpen(const std::string& title,
                                                         const std::string& filter,
                                                         const std::string& initialFileName,
                                                         const std::string& initialDirectory) {
  showings_.push_back({title, filter, initialFileName, initialDirectory});
  if (script_.empty()) {
    if (failOnUnexpected_) {
      ADD_FAILURE() << "unexpected open-file dialog \"" << title << "\" (offered \""
                    << initialFileName << "\")";
    }
    return std::nullopt;
  }
  // The answer is moved out before pop_front destroys the element it came from.
  auto next = std::move(script_.front());
  script_.pop_front();
  if (auto* path = std::get_if<std::string>(&next))
    return std::move(*path);
  if (auto* error = std::get_if<platform::Error>(&next))
    throw *error;
  return std::nullopt;
}

}  // namespace quorrel::test
