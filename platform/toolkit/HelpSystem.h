#pragma once

#include <QObject>
#include <QPointer>
#include <string>

class QWidget;

namespace platform {

class HelpWindow;

// The application's help: a help file (our own format, see HelpWindow) and F1. F1 anywhere in
// the application opens the help window at the help context number of the focused widget,
// else of its nearest container that has one, up to the window, else at the contents. The
// help file is neither opened nor looked for until help is asked for.
class HelpSystem : public QObject {
  Q_OBJECT
 public:
  static HelpSystem& Instance();

  void SetHelpFile(std::string drivePath) { helpFile_ = std::move(drivePath); }
  const std::string& HelpFile() const { return helpFile_; }

  // Shows the help window at a topic; 0 means the contents. The window stays above the
  // program's window that `from` belongs to (the outermost owner of its window: the main
  // window for a dialog it owns), or above the active window when `from` is nullptr. Esc
  // closes it.
  void ShowHelp(int contextId, const QWidget* from = nullptr);
  // The help window, if it has been opened.
  HelpWindow* Window() const { return window_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HelpSystem();
  std::string helpFile_;
  QPointer<HelpWindow> window_;
};

// A widget's help context number (0: none).
void SetHelpContextId(QWidget& widget, int contextId);
int HelpContextId(const QWidget& widget);

}  // namespace platform
