// quorrel-screenshots OUTPUT_DIRECTORY: takes the main window through its four pages and saves
// what a user sees on the way as PNG files in OUTPUT_DIRECTORY, for the documentation: the four
// pages (pageN.png), the list with a second file added through the entry dialog
// (list-page.png), the entry dialog editing it (add-item-dialog.png), the log after the run
// (run-log.png, results-page.png) and the question Clear Log asks, over the log
// (clear-log.png). It works in a program directory of its own, made afresh in a temporary
// directory by the setup, so that the run it starts maintains files there and nothing of the
// build's program directory changes. Every message box is answered at once (Yes where it
// asks) and its text goes to stderr; only Clear Log's question is shown as the real box, and
// answered No.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <iostream>

#include "app/frmQuorrel.h"
#include "platform/core/Error.h"
#include "platform/engine/Recordset.h"
#include "platform/files/FileServices.h"
#include "platform/files/PosixFileServices.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/files/Settings.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/DoEvents.h"
#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/QtMessageBoxProvider.h"
#include "tools/ProgramDirectorySetup.h"
#include "ui/ListPage.h"
#include "ui/frmAddItem.h"

namespace {

class TourMessageBoxes : public platform::MessageBoxProvider {
 public:
  int Show(const std::string& text, int style, const std::string& title) override {
    std::cerr << "[" << title << "] " << text << "\n";
    if (showNextForReal_) {
      showNextForReal_ = false;
      return real_.Show(text, style, title);
    }
    return (style & platform::msgbox::kYesNo) != 0 ? platform::msgbox::kYes : platform::msgbox::kOk;
  }
  void ShowNextForReal() { showNextForReal_ = true; }

 private:
  bool showNextForReal_ = false;
  platform::QtMessageBoxProvider real_;
};

bool Write(const QPixmap& shot, const QDir& directory, const char* name) {
  const QString file = directory.filePath(QString(name) + ".png");
  if (!shot.save(file)) {
    std::cerr << "cannot write " << file.toStdString() << "\n";
    return false;
  }
  std::cerr << "saved " << file.toStdString() << "\n";
  return true;
}

bool Save(QWidget& window, const QDir& directory, const char* name) {
  platform::DoEvents();
  return Write(window.grab(), directory, name);
}

void Click(QWidget& window, const char* button) {
  auto* widget = window.findChild<QAbstractButton*>(button);
  if (widget != nullptr)
    widget->click();
}

// Once the real box is open: the window with the box drawn where it stands over it, then No.
void WhenTheBoxOpens(QWidget& window, const QDir& directory, bool& saved) {
  auto* timer = new QTimer(&window);
  QObject::connect(timer, &QTimer::timeout, [timer, &window, directory, &saved]() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible())
        continue;
      timer->stop();
      timer->deleteLater();
      QPixmap shot = window.grab();
      QPainter painter(&shot);
      painter.drawPixmap(box->frameGeometry().topLeft() - window.geometry().topLeft(), box->grab());
      painter.end();
      saved = Write(shot, directory, "clear-log");
      box->button(QMessageBox::No)->click();
      return;
    }
  });
  timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Quorrel");
  if (argc != 2) {
    std::cerr << "usage: quorrel-screenshots OUTPUT_DIRECTORY\n";
    return 2;
  }
  const QDir output(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir scratch;
  if (!output.exists() || !scratch.isValid()) {
    std::cerr << "no output directory, or no temporary directory\n";
    return 2;
  }
  try {
    const std::filesystem::path root = scratch.path().toStdString();
    const std::filesystem::path programDirectory = root / "Quorrel";
    quorrel::ProgramDirectorySetup(programDirectory).Run();
    // A second database to list, typed into the entry dialog as the host writes its name.
    std::filesystem::create_directories(root / "data");
    const std::filesystem::path sales = root / "data" / "sales.mdb";
    std::filesystem::copy_file(programDirectory / "Sample.mdb", sales);
    const auto settings = platform::Settings::Load(programDirectory);
    platform::PosixFileServices files(settings.Drives());
    platform::ScopedFileServices installed(files);
    platform::ScopedProgramDirectory place(programDirectory);
    TourMessageBoxes boxes;
    platform::ScopedMessageBoxProvider answering(boxes);

    quorrel::frmQuorrel window;
    window.Load();
    bool saved = Save(window, output, "page1");
    Click(window, "cmdNext");
    saved = Save(window, output, "page2") && saved;

    quorrel::ListPage& list = window.FrameSelectFiles();
    list.cmdAdd(0).click();
    if (quorrel::frmAddItem* dialog = quorrel::frmAddItem::OpenFor(window)) {
      dialog->Text1(0).setText(QString::fromStdString(sales.string()));
      dialog->Text1(1).setText("1.1");
      dialog->Text1(2).setText("Sales figures");
      dialog->Option1().setChecked(true);
      dialog->cmdOk(0).click();
    }
    platform::DoEvents();
    window.Data1().Recordset().MoveLast();  // the added row, chosen in the list
    saved = Save(window, output, "list-page") && saved;
    list.cmdAdd(2).click();  // Edit
    if (quorrel::frmAddItem* dialog = quorrel::frmAddItem::OpenFor(window)) {
      saved = Save(*dialog, output, "add-item-dialog") && saved;
      dialog->cmdOk(1).click();
    }

    Click(window, "cmdNext");
    saved = Save(window, output, "page3") && saved;
    Click(window, "cmdBegin");
    Click(window, "cmdNext");
    saved = Save(window, output, "page4") && saved;
    saved = Save(window, output, "run-log") && saved;
    saved = Save(window, output, "results-page") && saved;

    bool clearLogSaved = false;
    boxes.ShowNextForReal();
    WhenTheBoxOpens(window, output, clearLogSaved);
    Click(window, "cmdClearLog");
    return saved && clearLogSaved ? 0 : 1;
  } catch (const platform::Error& error) {
    std::cerr << "Error:" << error.Description() << "\n";
    return 1;
  }
}
