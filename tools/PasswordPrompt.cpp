/*
 * Reads one new password, choosing the way by whether standard input is a terminal. A terminal
 * read runs under a guard that holds echo off for both prompts, then compares the two entries and
 * wipes the second; other input gives a single line. Each refusal goes out as the same platform
 * error with its own reason.
 */
#include "tools/PasswordPrompt.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace quorrel {
namespace {

// Switches the terminal's echo off for the life of the object.
class NoEcho {
 public:
  NoEcho() {
    // When standard input is not a terminal or its settings cannot be read, active_ stays false
    // and the destructor changes nothing.
    if (::tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // With ECHO off, ECHONL still shows the newline, so the next prompt starts on its own line.
      quiet.c_lflag |= ECHONL;
      active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~NoEcho() {
    if (active_)
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

[[noreturn]] void Refuse(const char* reason) {
  throw platform::Error(platform::err::kInvalidProcedureCall, reason);
}

void Wipe(std::string& secret) {
  if (!secret.empty())
    sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

bool ReadLine(std::string& line) {
  if (!std::getline(std::cin, line))
    return false;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

}  // namespace

std::string ReadNewPassword() {
  std::string first;
  if (!::isatty(STDIN_FILENO)) {
    if (!ReadLine(first))
      Refuse("No password was given: the input ended.");
    if (first.empty())
      Refuse("The password must not be empty.");
    return first;
  }
  std::string second;
  {
    const NoEcho quiet;
    std::cerr << "New password: " << std::flush;
    const bool gotFirst = ReadLine(first);
    std::cerr << "Type it again: " << std::flush;
    const bool gotSecond = gotFirst && ReadLine(second);
    if (!gotSecond) {
      Wipe(first);
      // Throwing inside this block lets the destructor of `quiet` turn echo back on.
      Refuse("No password was given: the input ended.");
    }
  }
  // Sizes are compared first because sodium_memcmp reads first.size() bytes from both buffers.
  const bool same = first.size() == second.size() &&
                    sodium_memcmp(first.data(), second.data(), first.size()) == 0;
  Wipe(second);
  if (!same) {
    Wipe(first);
    Refuse("The two passwords differ; nothing was changed.");
  }
  if (first.empty())
    Refuse("The password must not be empty.");
  return first;
}

}  // namespace quorrel
