#pragma once

#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

namespace quorrel {

// The options of quorrel-run, parsed with QCommandLineParser:
//
//   quorrel-run [--yes] [--json] [-C DIR]        maintain every included file
//   quorrel-run --check [--json] [-C DIR]        look at every listed file, change nothing
//   quorrel-run --help | --version
class RunCommandLine {
 public:
  enum class Action { Run, Check, Help, Version, Refused };

  // Parses the arguments (the program's name first). Never exits the process: a refused
  // command line is Action::Refused with Problem() saying why.
  static RunCommandLine Parse(const QStringList& arguments);

  Action WhatToDo() const { return action_; }
  bool AssumeYes() const { return yes_; }
  bool Json() const { return json_; }
  // The program directory given with -C, as a host path; nullopt for the default (the
  // directory that holds the executable).
  const std::optional<std::filesystem::path>& ProgramDirectory() const { return directory_; }
  const std::string& Problem() const { return problem_; }
  const std::string& HelpText() const { return help_; }

 private:
  Action action_ = Action::Run;
  bool yes_ = false;
  bool json_ = false;
  std::optional<std::filesystem::path> directory_;
  std::string problem_;
  std::string help_;
};

}  // namespace quorrel
