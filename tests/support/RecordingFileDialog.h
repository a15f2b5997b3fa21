#pragma once

#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Error.h"
#include "platform/toolkit/FileDialogProvider.h"

namespace quorrel::test {

// Stands in for the real open-file dialog for its lifetime: every showing is recorded
// (title, filter, the initial file name and folder it was offered) and answered from a script, in
// order: a chosen drive path, a cancel, or an error the dialog raises. A showing that finds
// the script empty is cancelled; with FailOnUnexpected(true) it is also a test failure.
class RecordingFileDialog : public platform::FileDialogProvider {
 public:
  struct Showing {
    std::string title;
    std::string filter;
    std::string initialFileName;
    std::string initialDirectory;
  };

  RecordingFileDialog();
  ~RecordingFileDialog() override;
  RecordingFileDialog(const RecordingFileDialog&) = delete;
  RecordingFileDialog& operator=(const RecordingFileDialog&) = delete;

  void QueueFile(std::string drivePath);
  void QueueCancel();
  void QueueError(platform::Error error);
  void FailOnUnexpected(bool fail = true) { failOnUnexpected_ = fail; }

  const std::vector<Showing>& Showings() const { return showings_; }
  std::size_t PendingAnswers() const { return script_.size(); }

  std::optional<std::string> ShowOpen(const std::string& title, const std::string& filter,
                                      const std::string& initialFileName,
                                      const std::string& initialDirectory) override;

 private:
  struct Cancel {};
  std::deque<std::variant<std::string, Cancel, platform::Error>> script_;
  std::vector<Showing> showings_;
  bool failOnUnexpected_ = false;
  platform::ScopedFileDialogProvider scope_;
};

}  // namespace quorrel::test
