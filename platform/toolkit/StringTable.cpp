#include "platform/toolkit/StringTable.h"

#include <QFile>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace platform {

namespace {

constexpr const char* kTablePath = ":/strings/table";

// "\t", "\n" and "\\" stand for a tab, a line break and a backslash; any other backslash is
// kept as it is, so that texts with drive paths need no escaping.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == 't' || next == 'n' || next == '\\') {
        out += next == 't' ? '\t' : next == 'n' ? '\n' : '\\';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Lines "NUMBER<TAB>TEXT". Empty lines and lines that begin with "#" are comments. A line
// ending in CR LF loses the CR only: every other character of TEXT, trailing blanks
// included, is part of the text.
std::map<int, std::string> Parse(const QByteArray& bytes) {
  std::map<int, std::string> table;
  std::string_view rest(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
      continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
      continue;
    int id = 0;
    const auto [ptr, ec] = std::from_chars(line.data(), line.data() + tab, id);
    if (ec != std::errc() || ptr != line.data() + tab)
      continue;
    table.emplace(id, Unescape(line.substr(tab + 1)));
  }
  return table;
}

// Read once: the table is part of the program and does not change while it runs. A table
// that is missing (the resources not linked in) is not cached, so every lookup says 326.
const std::map<int, std::string>* Table() {
  static std::optional<std::map<int, std::string>> table;
  if (!table) {
    QFile file(kTablePath);
    if (!file.open(QIODevice::ReadOnly))
      return nullptr;
    table = Parse(file.readAll());
  }
  return &*table;
}

}  // namespace

std::string LoadResString(int id) {
  const std::map<int, std::string>* table = Table();
  if (table != nullptr) {
    const auto it = table->find(id);
    if (it != table->end())
      return it->second;
  }
  throw Error(err::kResourceNotFound);
}

}  // namespace platform
