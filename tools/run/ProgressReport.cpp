#include "tools/run/ProgressReport.h"

#include <algorithm>

namespace quorrel {
namespace {

constexpr int kBarWidth = 24;
// What the bar's line may hold after the bar, so that it never wraps on a narrow terminal
// (a wrapped line cannot be redrawn in place).
constexpr std::size_t kTextWidth = 44;

}  // namespace

ProgressReport::ProgressReport(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

ProgressReport::~ProgressReport() {
  ClearBar();
}

void ProgressReport::FileStarted(int index, int rows, const std::string& name) {
  index_ = index;
  rows_ = rows;
  if (terminal_) {
    text_ = name;
    Draw();
  } else {
    std::fprintf(out_, "[%d/%d] %s\n", index, rows, name.c_str());
    std::fflush(out_);
  }
}

void ProgressReport::Status(const std::string& text) {
  if (terminal_) {
    text_ = text;
    Draw();
  }
  // Plain lines: the step texts that follow say the same, in more detail.
}

void ProgressReport::Step(const std::string& text) {
  if (text.find_first_not_of(' ') == std::string::npos)
    return;
  if (terminal_) {
    text_ = text;
    Draw();
  } else {
    std::fprintf(out_, "  %s\n", text.c_str());
    std::fflush(out_);
  }
}

void ProgressReport::Message(const std::string& line) {
  ClearBar();
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
  if (terminal_ && rows_ > 0)
    Draw();
}

void ProgressReport::Finished() {
  ClearBar();
  rows_ = 0;
}

void ProgressReport::Draw() {
  const int filled = rows_ > 0 ? std::clamp(index_ * kBarWidth / rows_, 0, kBarWidth) : 0;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  std::string text = text_;
  if (text.size() > kTextWidth)
    text = "..." + text.substr(text.size() - (kTextWidth - 3));
  std::fprintf(out_, "\r\033[K[%s] %d/%d %s", bar.c_str(), index_, rows_, text.c_str());
  std::fflush(out_);
  barShown_ = true;
}

void ProgressReport::ClearBar() {
  if (barShown_) {
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
    barShown_ = false;
  }
}

}  // namespace quorrel
