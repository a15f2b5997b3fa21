#pragma once

#include <QTextBrowser>
#include <string>

namespace platform {

// The help window: shows one topic of a help file. The file is UTF-8 text in sections:
//
//   [contents] or [topic N]      a topic's header, N its help context number
//   Title: <one line>            the topic's title
//   <lines of simple HTML>       the topic's body, up to the next header
//
// A file that cannot be read, or a topic it lacks, is reported in the window itself
// ("Cannot open the help file ..." / "There is no help topic ..."), never as an error to the
// caller. The window's object name is "HelpWindow". A link "topic:N" in a body opens topic N
// of the same file ("topic:0" the contents); no other link is followed.
class HelpWindow : public QTextBrowser {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // Reads `drivePath` and shows topic `contextId` (0: contents).
  void ShowTopic(const std::string& drivePath, int contextId);
  int Topic() const { return topic_; }
  // The shown topic's title, or "" when the file or topic is missing.
  QString TopicTitle() const { return title_; }

 protected:
  // Esc closes the window.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::string file_;
  int topic_ = 0;
  QString title_;
};

}  // namespace platform
