/*
 * Shows one topic of a help file as HTML. Nothing parsed is kept between calls: ShowTopic reads
 * the file afresh, splits it into topics and picks one by number. A clicked topic link comes back
 * through ShowTopic with the remembered file. A file that cannot be opened or a topic that is not
 * there gives a page saying so.
 */
#include "platform/toolkit/HelpWindow.h"

#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QUrl>
#include <map>

#include "platform/core/Error.h"
#include "platform/files/FileServices.h"

namespace platform {

namespace {

struct HelpTopic {
  QString title;
  QString body;
};

// Reads the sections of a help file (format in HelpWindow.h); the contents are topic 0.
// Lines before the first header are the file's own notes and belong to no topic.
std::map<int, HelpTopic> ParseHelpFile(const QString& text) {
  static const QRegularExpression header(R"(^\s*\[\s*(contents|topic\s+(\d+))\s*\]\s*$)",
                                         QRegularExpression::CaseInsensitiveOption);
  std::map<int, HelpTopic> topics;
  HelpTopic* current = nullptr;
  bool expectTitle = false;
  for (const QString& line : text.split('\n')) {
    const QString trimmedEnd = QString(line).remove('\r');
    const QRegularExpressionMatch match = header.match(trimmedEnd);
    if (match.hasMatch()) {
      // The second capture is filled only for a numbered topic: "[Topic 60]" gives 60, while
      // "[contents]" leaves it empty and becomes 0.
      const int id = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
      // A header that repeats a number empties the earlier section, so the last one in the file
      // wins.
      current = &topics[id];
      *current = HelpTopic{};
      expectTitle = true;
      continue;
    }
    if (current == nullptr)
      continue;
    if (expectTitle && trimmedEnd.trimmed().isEmpty())
      continue;
    // A title counts only as the first non-blank line after its header; later, "Title:" is body
    // text. The 6 below is the length of "Title:".
    if (expectTitle && trimmedEnd.startsWith("Title:", Qt::CaseInsensitive)) {
      current->title = trimmedEnd.mid(6).trimmed();
      expectTitle = false;
      continue;
    }
    expectTitle = false;
    current->body += trimmedEnd + '\n';
  }
  return topics;
}

QString Escaped(const std::string& text) {
  return QString::fromStdString(text).toHtmlEscaped();
}

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QTextBrowser(parent) {
  setObjectName("HelpWindow");
  setWindowTitle("Quorrel Help");
  // Links between topics ("topic:60", "topic:0") are followed here; nothing is fetched
  // from anywhere else.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setSearchPaths({});
  resize(520, 420);
  // Passing file_ itself makes the first assignment in ShowTopic a self-assignment, which leaves
  // the string unchanged. A path that is not a number gives 0, the contents.
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    if (link.scheme() == "topic")
      ShowTopic(file_, link.path().toInt());
  });
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QTextBrowser::keyPressEvent(event);
}

void HelpWindow::ShowTopic(const std::string& drivePath, int contextId) {
  file_ = drivePath;
  topic_ = contextId;
  // Cleared first, so the early returns below leave no title from the previous topic.
  title_.clear();

  QString text;
  // Tells an unopened file from an empty one, which counts as read and leads to the
  // topic-not-found page.
  bool read = false;
  if (!drivePath.empty()) {
    try {
      QFile file(QString::fromStdString(Files().HostPath(drivePath).string()));
      if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        text = QString::fromUtf8(file.readAll());
        read = true;
      }
    } catch (const Error&) {
      // An unmapped drive or a bad name: the file cannot be opened, as said below.
    }
  }
  if (!read) {
    setHtml(QString("<h3>Cannot open the help file</h3><p>Cannot open the help file "
                    "\"%1\". It may have been moved or deleted.</p>")
                .arg(Escaped(drivePath)));
    return;
  }

  const std::map<int, HelpTopic> topics = ParseHelpFile(text);
  const auto found = topics.find(contextId);
  if (found == topics.end()) {
    QString html = QString(
                       "<h3>Topic not found</h3><p>There is no help topic %1 in the help "
                       "file \"%2\".</p>")
                       .arg(contextId)
                       .arg(Escaped(drivePath));
    // The link is offered only where it leads somewhere: the file has contents, and they are not
    // what was asked for.
    if (contextId != 0 && topics.count(0) != 0) {
      html += "<p><a href=\"topic:0\">Contents</a></p>";
    }
    setHtml(html);
    return;
  }
  title_ = found->second.title;
  // The title is plain text and is escaped; the body goes in as HTML, so it can hold topic links.
  setHtml("<h2>" + title_.toHtmlEscaped() + "</h2>\n" + found->second.body);
  setWindowTitle(title_.isEmpty() ? QString("Quorrel Help") : "Quorrel Help - " + title_);
}

}  // namespace platform
