#pragma once

#include <string>

namespace quorrel {

// Reads a new password from standard input. From a terminal: asked twice on standard error,
// read without echo (the terminal's settings are restored however the read ends), and the
// two must agree. Otherwise (a script, a test): one line, without its line end. Throws
// platform::Error (5) when the two differ, the password is empty, or the input ends first.
// The caller wipes the result when done with it.
std::string ReadNewPassword();

}  // namespace quorrel
