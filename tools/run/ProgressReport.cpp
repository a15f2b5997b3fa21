#include "tools/run/ProgressReport.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace quorrel {
namespace {

constexpr int kBarWidth = 24;
constexpr std::size_t kTextWidthWhenUnknown = 44;
constexpr std::size_t kTextWidthAtLeast = 16;

// What the bar's line may hold after the bar and the count, so that it never wraps (a wrapped
// line cannot be redrawn in place).
std::size_t TextWidth(std::FILE* out, std::size_t taken) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
    return kTextWidthWhenUnknown;
  const std::size_t columns = size.ws_col;
  return columns > taken + kTextWidthAtLeast + 1 ? columns - taken - 1 : kTextWidthAtLeast;
}

// `text` cut to `width` in its middle, so that both the step's verb and the file's name
// stay readable.
std::string Fitted(const std::string& text, std::size_t width) {
  if (text.size() <= width)
    return text;
  const std::size_t head = (width - 3) / 3;
  return text.substr(0, head) + "..." + text.substr(text.size() - (width - 3 - head));
}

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
  // As the window's bar: row `index` of `rows` on a scale to rows + 1, so that the bar is full
  // only once the run is over.
  const int filled = std::clamp(index_ * kBarWidth / (rows_ + 1), 0, kBarWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  const std::string count = std::to_string(index_) + "/" + std::to_string(rows_);
  const std::string text = Fitted(text_, TextWidth(out_, bar.size() + 3 + count.size() + 1));
  std::fprintf(out_, "\r\033[K[%s] %s %s", bar.c_str(), count.c_str(), text.c_str());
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
