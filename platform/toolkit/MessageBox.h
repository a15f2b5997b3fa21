#pragma once

#include <string>

namespace platform {

// Message-box styles and answers, as the platform numbers them. A style is the sum of a
// buttons value and an icon value.
namespace msgbox {
inline constexpr int kOkOnly = 0;
inline constexpr int kYesNo = 4;
inline constexpr int kCritical = 16;  // stop icon
inline constexpr int kQuestion = 32;
inline constexpr int kExclamation = 48;
inline constexpr int kOk = 1;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
}  // namespace msgbox

// Shows `text` in a modal message box and returns the answer (1 OK, 6 Yes, 7 No). An empty
// title shows the application's title ("Quorrel"). Texts are UTF-8. Styles used: 0 (OK),
// 20 (stop, Yes/No), 36 (question, Yes/No), 48 (exclamation, OK).
int MsgBox(const std::string& text, int style = msgbox::kOkOnly, const std::string& title = {});

// What shows the boxes. The real one is a QMessageBox; tests install their own to record
// every box and answer it.
class MessageBoxProvider {
 public:
  virtual ~MessageBoxProvider() = default;
  // `title` is already resolved (never empty).
  virtual int Show(const std::string& text, int style, const std::string& title) = 0;
};

// Installs a provider for the life of this object, then puts the previous one back.
class ScopedMessageBoxProvider {
 public:
  explicit ScopedMessageBoxProvider(MessageBoxProvider& provider);
  ~ScopedMessageBoxProvider();
  ScopedMessageBoxProvider(const ScopedMessageBoxProvider&) = delete;
  ScopedMessageBoxProvider& operator=(const ScopedMessageBoxProvider&) = delete;

 private:
  MessageBoxProvider* previous_;
};

// The application's title, "Quorrel": the program's fixed name, whatever Qt's application
// name is.
std::string AppTitle();

}  // namespace platform
