#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quorrel::test {

// quorrel-run, started as a child process the way a timer or a shell starts it.
struct ToolResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Standard input of the child: nothing (/dev/null, not a terminal), or a pseudo-terminal on
// which `typed` is answered to the first question.
struct ToolInput {
  bool terminal = false;
  std::string typed;
};

// Runs the built quorrel-run with `arguments`, TMPDIR set to `temporary`, and the password
// variable unset (the settings file is the only source of the password). Gives up on a child
// that takes more than a minute.
ToolResult RunTool(const std::vector<std::string>& arguments,
                   const std::filesystem::path& temporary, const ToolInput& input = {});

// Every regular file under `root` (relative path to contents), leaving out the directories
// named in `except` (relative to `root`).
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& root,
                                              const std::vector<std::string>& except = {});

// A directory of its own for the life of the object, outside any test drive.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quorrel::test
