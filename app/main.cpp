// Quorrel: keeps a list of database files and repairs and compacts them. The program reads no
// command line: Qt is given the program's name only, so that no option reaches it.
#include <QApplication>

#include "app/frmQuorrel.h"
#include "platform/core/Error.h"
#include "platform/files/FileServices.h"
#include "platform/files/PosixFileServices.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/files/Settings.h"
#include "platform/toolkit/MessageBox.h"
#include "tools/InstalledProgramDirectory.h"

int main(int /*argc*/, char** argv) {
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  QApplication::setApplicationName("Quorrel");
  try {
    const quorrel::InstalledProgramDirectory userProgramDirectory;
    // Drive paths mean nothing until the drive map of the program directory's settings is in
    // place; everything after this speaks in drive paths.
    const auto settings = platform::Settings::Load(platform::ProgramHostDirectory());
    platform::PosixFileServices files(settings.Drives());
    platform::ScopedFileServices installed(files);

    quorrel::frmQuorrel window;
    window.Load();
    return QApplication::exec();
  } catch (const platform::Error& error) {
    platform::MsgBox("Error:" + error.Description(), platform::msgbox::kExclamation);
    return 1;
  }
}
