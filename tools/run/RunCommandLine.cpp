/*
 * Turns the argument list into a RunCommandLine value without printing anything. Parse declares
 * the options, then tests for refusals first, for help and version next, and for the work options
 * last. Each early return leaves the fields after it at their defaults, so a caller must look at
 * WhatToDo() before it uses them.
 */
#include "tools/run/RunCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>

namespace quorrel {

RunCommandLine RunCommandLine::Parse(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Maintains every included database file of Quorrel's list, as the window's run does:\n"
      "backup copy, repair, compaction, swap, a log row for every step. With --check, looks\n"
      "at every listed file and changes nothing.\n"
      "\n"
      "Exit status: 0 every file maintained (or, with --check, every included file sound),\n"
      "1 some errors, 2 could not start.");
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption check(
      "check",
      "Report on every listed file (exists, in use, size, quick_check, reclaimable "
      "bytes) and change nothing; no log row is written.");
  const QCommandLineOption yes(QStringList{"y", "yes"},
                               "Answer \"Ok to begin?\" with Yes (required when standard input "
                               "is not a terminal).");
  const QCommandLineOption json("json",
                                "Write one JSON object per file and one for the summary, a line "
                                "each, on standard output.");
  const QCommandLineOption directory(
      QStringList{"C", "directory"},
      "Use the program directory DIR (default: the directory that holds this program).", "DIR");
  parser.addOption(check);
  parser.addOption(yes);
  parser.addOption(json);
  parser.addOption(directory);

  RunCommandLine line;
  // Taken before parsing, so that the text is there for a refused command line too.
  line.help_ = parser.helpText().toStdString();
  // parse() reports a bad option by returning false, where process() would print the error and end
  // the program.
  if (!parser.parse(arguments)) {
    line.action_ = Action::Refused;
    line.problem_ = parser.errorText().toStdString();
    return line;
  }
  // This comes before the help test, so "--help extra" is refused.
  if (!parser.positionalArguments().isEmpty()) {
    line.action_ = Action::Refused;
    line.problem_ =
        "unexpected argument '" + parser.positionalArguments().front().toStdString() + "'";
    return line;
  }
  if (parser.isSet(help)) {
    line.action_ = Action::Help;
    return line;
  }
  if (parser.isSet(version)) {
    line.action_ = Action::Version;
    return line;
  }
  line.action_ = parser.isSet(check) ? Action::Check : Action::Run;
  line.yes_ = parser.isSet(yes);
  line.json_ = parser.isSet(json);
  if (parser.isSet(directory)) {
    const QString value = parser.value(directory);
    // An empty value must not reach QDir, which takes an empty path as the current directory.
    if (value.isEmpty()) {
      line.action_ = Action::Refused;
      line.problem_ = "-C needs a directory";
      return line;
    }
    // Resolved against the current directory now: "-C db" given in /srv becomes /srv/db.
    line.directory_ = std::filesystem::path(QDir(value).absolutePath().toStdString());
  }
  return line;
}

}  // namespace quorrel
