// quorrel-run [--yes] [--check] [--json] [-C DIR]
//
// The window's maintenance run without the window: every included file of the program
// directory's list is maintained by the very run the window uses, its message boxes written to
// stderr, its progress shown there, and a summary on stdout. With --check, every listed file
// is looked at and nothing is changed.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "platform/core/Error.h"
#include "platform/files/ProgramDirectory.h"
#include "tools/InstalledProgramDirectory.h"
#include "tools/run/CheckRun.h"
#include "tools/run/FillIn.h"
#include "tools/run/ProgramSession.h"
#include "tools/run/ProgressReport.h"
#include "tools/run/RunCommandLine.h"
#include "tools/run/TerminalMessageBoxes.h"
#include "tools/run/UnattendedRun.h"

namespace {

constexpr int kCouldNotStart = 2;

// Qt's own diagnostics would land among the run's messages on stderr; only its failures do.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::cerr << "quorrel-run: " << message.toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // The run's copies and compacted files are the user's own, as setup's files are.
  ::umask(S_IRWXG | S_IRWXO);
  // The run drives widgets that are never shown: no display is needed, whatever the
  // environment says.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietQtMessages);
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  // Qt is given the program's name only, so that no option of ours is taken for one of its own.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  QApplication::setApplicationName("quorrel-run");
  QApplication::setApplicationVersion(QUORREL_VERSION);

  const quorrel::RunCommandLine line = quorrel::RunCommandLine::Parse(arguments);
  switch (line.WhatToDo()) {
    case quorrel::RunCommandLine::Action::Help:
      std::cout << line.HelpText();
      return 0;
    case quorrel::RunCommandLine::Action::Version:
      std::cout << "quorrel-run " << QUORREL_VERSION << "\n";
      return 0;
    case quorrel::RunCommandLine::Action::Refused:
      std::cerr << quorrel::FillIn(
          QCoreApplication::translate("quorrel-run",
                                      "quorrel-run: %1\nTry 'quorrel-run --help'.\n"),
          {line.Problem()});
      return kCouldNotStart;
    case quorrel::RunCommandLine::Action::Run:
    case quorrel::RunCommandLine::Action::Check:
      break;
  }
  const bool check = line.WhatToDo() == quorrel::RunCommandLine::Action::Check;
  const bool terminalInput = ::isatty(STDIN_FILENO) == 1;
  if (!check && !line.AssumeYes() && !terminalInput) {
    // Nobody could answer "Ok to begin?": a timer or cron job must say --yes.
    std::cerr << quorrel::FillIn(QCoreApplication::translate(
        "quorrel-run",
        "quorrel-run: --yes is required when standard input is not a terminal; "
        "nothing was done.\n"));
    return kCouldNotStart;
  }

  quorrel::ProgressReport progress(stderr, ::isatty(STDERR_FILENO) == 1);
  quorrel::TerminalMessageBoxes boxes(progress, line.AssumeYes(), terminalInput);
  try {
    const quorrel::ProgramSession session(line.ProgramDirectory()
                                              ? *line.ProgramDirectory()
                                              : quorrel::InstalledProgramDirectory::Resolve());
    if (check)
      return quorrel::CheckRun(std::cout, line.Json()).Execute(session.ControlDatabase());
    return quorrel::UnattendedRun(std::cout, line.Json(), progress, boxes)
        .Execute(session.ControlDatabase());
  } catch (const platform::Error& error) {
    std::cerr << quorrel::FillIn(
        QCoreApplication::translate("quorrel-run",
                                    "quorrel-run: %1 (error %2); nothing was done.\n"),
        {error.Description(), std::to_string(error.Number())});
    return kCouldNotStart;
  } catch (const std::exception& error) {
    std::cerr << "quorrel-run: " << error.what() << "\n";
    return kCouldNotStart;
  }
}
