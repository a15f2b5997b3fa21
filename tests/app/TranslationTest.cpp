// A translation installed: the program's own words change, while the texts it shows in the
// form its users know them, writes to the log and compares stay exactly as they are.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTranslator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/toolkit/HelpWindow.h"
#include "tests/app/MainWindowFixture.h"

namespace quorrel::test {
namespace {

const QString kMark = QString::fromUtf8("\u00bb");

// Translates every text into itself behind a mark, so that a translated text can be told
// from one that was not translated; all but the shortcuts' key names, which Qt reads back.
class MarkingTranslator : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (context == nullptr || std::string_view(context) == "QShortcut")
      return {};
    return kMark + QString::fromUtf8(sourceText);
  }
};

class ScopedTranslator {
 public:
  ScopedTranslator() { QCoreApplication::installTranslator(&translator_); }
  ~ScopedTranslator() { QCoreApplication::removeTranslator(&translator_); }
  ScopedTranslator(const ScopedTranslator&) = delete;
  ScopedTranslator& operator=(const ScopedTranslator&) = delete;

 private:
  MarkingTranslator translator_;
};

// Every text the window shows in its controls: captions, labels, frame titles, grid headers.
std::vector<QString> ShownTexts(QWidget& window) {
  std::vector<QString> texts{window.windowTitle()};
  for (const auto* button : window.findChildren<QAbstractButton*>())
    texts.push_back(button->text());
  for (const auto* label : window.findChildren<QLabel*>())
    texts.push_back(label->text());
  for (const auto* frame : window.findChildren<QGroupBox*>())
    texts.push_back(frame->title());
  for (const auto* grid : window.findChildren<QAbstractItemView*>()) {
    const QAbstractItemModel* model = grid->model();
    for (int column = 0; model != nullptr && column < model->columnCount(); ++column)
      texts.push_back(model->headerData(column, Qt::Horizontal).toString());
  }
  return texts;
}

TEST_F(MainWindowTest, ATranslationLeavesTheWindowsTextsTheBoxesAndTheLogAsTheyAre) {
  const ScopedTranslator translation;

  // The translation is in effect for the program's own words.
  EXPECT_TRUE(platform::HelpWindow().windowTitle().startsWith(kMark));

  window_ = std::make_unique<frmQuorrel>();  // the real engine configuration and run
  window_->Load();
  Press("cmdNext");
  Press("cmdNext");
  ASSERT_EQ(window_->Tag(), "Page3");
  boxes_.QueueAnswer(6);  // "Ok to begin?"
  Press("cmdBegin");
  Press("cmdNext");
  ASSERT_EQ(window_->Tag(), "Page4");

  for (const QString& text : ShownTexts(*window_))
    EXPECT_FALSE(text.contains(kMark)) << text.toStdString();

  ASSERT_FALSE(boxes_.Boxes().empty());
  EXPECT_EQ(boxes_.Boxes()[0].text, "Ok to begin?");
  for (const auto& box : boxes_.Boxes()) {
    EXPECT_EQ(QString::fromStdString(box.text).indexOf(kMark), -1) << box.text;
    EXPECT_EQ(QString::fromStdString(box.title).indexOf(kMark), -1) << box.title;
  }

  platform::SqliteConnection db(ControlDatabase(), platform::SqliteConnection::Mode::ReadOnly);
  platform::SqliteStatement rows(db, "SELECT Action, Outcome FROM tblLog");
  int logged = 0;
  while (rows.Step()) {
    ++logged;
    for (int column : {0, 1}) {
      const std::string text = rows.ColumnText(column);
      EXPECT_EQ(QString::fromStdString(text).indexOf(kMark), -1) << text;
    }
  }
  EXPECT_EQ(logged, 6);  // the sample file's steps, every one logged
}

}  // namespace
}  // namespace quorrel::test
