/*
 * Runs the built quorrel-run as a child process and hands back its exit status, stdout and stderr.
 * RunTool forks, the child redirects its streams and ends in ExecTool, and the parent collects the
 * status through Wait before it reads the captured files. With a pseudo-terminal the parent first
 * reads and answers until the conversation ends. The capture files sit in a ScratchDirectory of
 * their own, so they do not show up in the temporary directory the tests inspect; FilesUnder takes
 * the snapshots they compare.
 */
#include "tests/tools/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

[[noreturn]] void ExecTool(const std::vector<std::string>& arguments, const fs::path& temporary) {
  ::setenv("TMPDIR", temporary.c_str(), 1);
  ::unsetenv("QUORREL_DEFAULT_PASSWORD");
  // execv takes pointers to writable characters, so the strings are copied; argv points into
  // copies and program, which have to stay alive and unresized until the call.
  std::vector<std::string> copies = arguments;
  std::string program = QUORREL_RUN_BINARY;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

// Polls every 10 ms instead of blocking, so the deadline can be enforced. A child ended by a
// signal gives -1, like one that is killed here.
int Wait(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 || std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    ::usleep(10000);
  }
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& arguments, const fs::path& temporary,
                   const ToolInput& input) {
  const ScratchDirectory capture;
  const fs::path out = capture.Path() / "out";
  const fs::path err = capture.Path() / "err";
  ToolResult result;
  if (!input.terminal) {
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, STDIN_FILENO);
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(outFd, STDOUT_FILENO);
      ::dup2(errFd, STDERR_FILENO);
      ExecTool(arguments, temporary);
    }
    result.status = child > 0 ? Wait(child) : -1;
  } else {
    // The terminal carries stdin and stderr (where the question is asked); stdout stays a file
    // so that the report can be read apart from the conversation.
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(outFd, STDOUT_FILENO);
      ExecTool(arguments, temporary);
    }
    if (child < 0)
      return result;
    bool answered = false;
    for (;;) {
      pollfd ready{master, POLLIN, 0};
      // Twenty seconds without output also end the conversation.
      if (::poll(&ready, 1, 20000) <= 0)
        break;
      char buffer[512];
      const ssize_t count = ::read(master, buffer, sizeof buffer);
      // On Linux the read fails once the child has closed its side of the terminal, so an error is
      // the normal end here.
      if (count <= 0)
        break;
      result.err.append(buffer, static_cast<std::size_t>(count));
      // The whole text so far is searched, because the question may arrive split over two reads.
      // Only the first question is answered.
      if (!answered && result.err.find("[y/N] ") != std::string::npos) {
        const std::string line = input.typed + "\n";
        answered = ::write(master, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      }
    }
    ::close(master);
    result.status = Wait(child);
    result.out = ReadAll(out);
    return result;
  }
  result.out = ReadAll(out);
  result.err = ReadAll(err);
  return result;
}

std::map<std::string, std::string> FilesUnder(const fs::path& root,
                                              const std::vector<std::string>& except) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    bool left = false;
    for (const std::string& name : except)
      left = left || relative == name;
    // Disabling recursion keeps the walk out of the named directory; skipping the entry alone
    // would still visit its contents.
    if (left && it->is_directory()) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file())
      files[relative] = ReadAll(it->path());
  }
  return files;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "quorrel-tool-test-XXXXXX").string();
  // mkdtemp fills in the pattern in place. If it fails, path_ stays empty and the destructor
  // removes nothing.
  if (::mkdtemp(pattern.data()) != nullptr)
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  if (!path_.empty())
    fs::remove_all(path_, ignored);
}

}  // namespace quorrel::test
