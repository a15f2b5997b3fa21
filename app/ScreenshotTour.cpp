// quorrel-screenshots OUTPUT_DIRECTORY: takes the main window through its four pages and saves
// each as OUTPUT_DIRECTORY/pageN.png, for the documentation. It works in a program directory of
// its own, made afresh in a temporary directory by the setup, so that the run it starts on page 3
// maintains the sample database there and nothing of the build's program directory changes.
// Every message box is answered at once (Yes where it asks), and its text goes to stderr.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <iostream>

#include "app/frmQuorrel.h"
#include "platform/core/Error.h"
#include "platform/files/FileServices.h"
#include "platform/files/PosixFileServices.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/files/Settings.h"
#include "platform/toolkit/DoEvents.h"
#include "platform/toolkit/MessageBox.h"
#include "tools/ProgramDirectorySetup.h"

namespace {

class AnsweringMessageBoxes : public platform::MessageBoxProvider {
 public:
  int Show(const std::string& text, int style, const std::string& title) override {
    std::cerr << "[" << title << "] " << text << "\n";
    return (style & platform::msgbox::kYesNo) != 0 ? platform::msgbox::kYes : platform::msgbox::kOk;
  }
};

bool Save(QWidget& window, const QDir& directory, int page) {
  platform::DoEvents();
  const QString file = directory.filePath(QString("page%1.png").arg(page));
  if (!window.grab().save(file)) {
    std::cerr << "cannot write " << file.toStdString() << "\n";
    return false;
  }
  std::cerr << "saved " << file.toStdString() << "\n";
  return true;
}

void Click(QWidget& window, const char* button) {
  auto* widget = window.findChild<QAbstractButton*>(button);
  if (widget != nullptr)
    widget->click();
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
    const std::filesystem::path programDirectory = scratch.path().toStdString() + "/Quorrel";
    quorrel::ProgramDirectorySetup(programDirectory).Run();
    const auto settings = platform::Settings::Load(programDirectory);
    platform::PosixFileServices files(settings.Drives());
    platform::ScopedFileServices installed(files);
    platform::ScopedProgramDirectory place(programDirectory);
    AnsweringMessageBoxes boxes;
    platform::ScopedMessageBoxProvider answering(boxes);

    quorrel::frmQuorrel window;
    window.Load();
    bool saved = Save(window, output, 1);
    Click(window, "cmdNext");
    saved = Save(window, output, 2) && saved;
    Click(window, "cmdNext");
    saved = Save(window, output, 3) && saved;
    Click(window, "cmdBegin");
    Click(window, "cmdNext");
    saved = Save(window, output, 4) && saved;
    return saved ? 0 : 1;
  } catch (const platform::Error& error) {
    std::cerr << "Error:" << error.Description() << "\n";
    return 1;
  }
}
