/*
 * Stores the list of files under maintenance, with their siblings, as lines of tab-separated text
 * in one file. Load reads the text through SlotFile and Parse turns it into entries; Save takes
 * the opposite way through Format. Put and Remove are a load, a change and a save of the whole
 * list, so two writers at once would lose one another's changes. Parsing is strict: anything
 * unexpected raises an error instead of yielding a partial list, since recovery deletes and
 * renames files on the strength of it.
 */
#include "run/MaintenanceRecord.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/files/SlotFile.h"

namespace quorrel {
namespace {

// Parse compares the first line with this text exactly, so changing it makes every record already
// on disk unreadable.
constexpr std::string_view kHeader = "quorrel maintenance record 1";
constexpr const char* kFileName = "Maintenance.rec";

// Names may hold any character but NUL: the separators of the record's lines are escaped.
std::string Escape(std::string_view text) {
  // The percent sign is escaped too, or a name that really contains "%09" would come back with a
  // tab in it. A name of "a", tab, "b%" is written as "a%09b%25".
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\t':
        out += "%09";
        break;
      case '\n':
        out += "%0A";
        break;
      case '\r':
        out += "%0D";
        break;
      default:
        out += c;
    }
  }
  return out;
}

platform::Error Unreadable(const std::string& why) {
  return platform::Error(
      platform::err::kPathFileAccess,
      "Path/File access error: the maintenance record cannot be read (" + why + ")");
}

// Answers -1 for anything but a hex digit. Lower case is accepted although Escape writes only
// upper case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: for a text ending in "%0", the index of the second
    // digit equals the size, so both values become -1 and the escape is refused.
    const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0)
      throw Unreadable("a bad escape");
    // For "%09" this gives 0 * 16 + 9 = 9, the tab; the loop's own increment then steps past the
    // last of the three characters.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Splits at every tab and keeps empty fields, so there is at least one field even for an empty
// line, and Parse may read the first without a check. The fields are views into `line` and live no
// longer than its text.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos)
      return fields;
    start = tab + 1;
  }
}

std::uint64_t Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be digits: an empty field, a sign, trailing characters such as "12x" and
  // a value beyond 64 bits are all refused.
  if (error != std::errc() || end != text.data() + text.size())
    throw Unreadable("a bad number");
  return value;
}

// Listed names match without regard to case, so "Data.db" and "DATA.DB" share one entry; suffixes,
// by contrast, are compared exactly.
bool SameName(std::string_view a, std::string_view b) {
  const QString left = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
  const QString right = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
  return left.compare(right, Qt::CaseInsensitive) == 0;
}

}  // namespace

const MaintenanceRecord::Sibling* MaintenanceRecord::Entry::Find(std::string_view suffix) const {
  for (const Sibling& sibling : siblings) {
    if (sibling.suffix == suffix)
      return &sibling;
  }
  return nullptr;
}

void MaintenanceRecord::Entry::Drop(std::string_view suffix) {
  std::erase_if(siblings, [&](const Sibling& sibling) { return sibling.suffix == suffix; });
}

MaintenanceRecord MaintenanceRecord::InProgramDirectory() {
  return MaintenanceRecord(platform::ProgramHostDirectory() / kFileName);
}

std::vector<MaintenanceRecord::Entry> MaintenanceRecord::Load() const {
  // The read stands outside the try block, so its own errors pass unchanged; only those raised
  // below get the record's path added.
  const platform::SlotFile::Contents contents = platform::SlotFile::Read(file_);
  try {
    switch (contents.kind) {
      case platform::SlotFile::Kind::kMissing:
        // No file yet means no maintenance on record, which is not an error, unlike a damaged
        // file.
        return {};
      case platform::SlotFile::Kind::kDamaged:
        throw Unreadable("neither of its copies is whole");
      case platform::SlotFile::Kind::kSlots:
      case platform::SlotFile::Kind::kOther:
        // kOther: the record as a version before the slots wrote it, the same text alone in
        // the file; a crash under that version is recovered from it, and the next change
        // replaces it with a file of slots.
        break;
    }
    return Parse(contents.text);
  } catch (const platform::Error& error) {
    throw platform::Error(error.Number(), error.Description() + ": " + file_.native());
  }
}

void MaintenanceRecord::Save(const std::vector<Entry>& entries) const {
  // A record without entries stays as a file: making it again for the next file's maintenance
  // would cost a new file, a rename and a directory sync each time instead of one data sync.
  std::error_code error;
  // Only the case of no entries and no file skips the write. If the file's state cannot be told,
  // the type is not not_found and the write goes ahead.
  if (entries.empty() &&
      std::filesystem::symlink_status(file_, error).type() == std::filesystem::file_type::not_found)
    return;
  platform::SlotFile::Write(file_, Format(entries));
}

// The pointer leads into the caller's vector and is void once an entry is added or erased.
MaintenanceRecord::Entry* MaintenanceRecord::Find(std::vector<Entry>& entries,
                                                  std::string_view listedName) {
  for (Entry& entry : entries) {
    if (SameName(entry.listedName, listedName))
      return &entry;
  }
  return nullptr;
}

void MaintenanceRecord::Put(const Entry& entry) const {
  std::vector<Entry> entries = Load();
  if (Entry* existing = Find(entries, entry.listedName)) {
    *existing = entry;
  } else {
    entries.push_back(entry);
  }
  Save(entries);
}

void MaintenanceRecord::Remove(std::string_view listedName) const {
  std::vector<Entry> entries = Load();
  const auto before = entries.size();
  std::erase_if(entries,
                [&](const Entry& entry) { return SameName(entry.listedName, listedName); });
  // Removing a name that is not on record writes nothing. Removing the last entry of an existing
  // file leaves the header line alone, which Parse reads back as an empty list.
  if (entries.size() != before)
    Save(entries);
}

std::string MaintenanceRecord::Format(const std::vector<Entry>& entries) {
  std::string text(kHeader);
  text += '\n';
  for (const Entry& entry : entries) {
    text += "file\t";
    text += entry.underWay ? "1" : "0";
    // The step is stored as its number, so renumbering the enumerators would change the meaning of
    // records already on disk.
    text += '\t' + std::to_string(static_cast<int>(entry.done));
    text += '\t' + Escape(entry.listedName) + '\t' + Escape(entry.fileStem) + '\n';
    for (const Sibling& sibling : entry.siblings) {
      // The fifth field appears only when the mark is set: suffix ".x", device 5 and inode 77 give
      // four fields, or five ending in "kept".
      text += "sibling\t" + Escape(sibling.suffix) + '\t' + std::to_string(sibling.device) + '\t' +
              std::to_string(sibling.inode) + (sibling.kept ? "\tkept" : "") + '\n';
    }
  }
  return text;
}

std::vector<MaintenanceRecord::Entry> MaintenanceRecord::Parse(std::string_view text) {
  std::vector<Entry> entries;
  bool headerSeen = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Format ends every line with a newline, so a last line without one means that text was cut
    // off, even if what remains looks complete.
    if (end == std::string_view::npos)
      throw Unreadable("it ends in the middle of a line");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!headerSeen) {
      if (line != kHeader)
        throw Unreadable("it is not a record of this program");
      headerSeen = true;
      continue;
    }
    const std::vector<std::string_view> fields = Fields(line);
    if (fields[0] == "file" && fields.size() == 5) {
      Entry entry;
      entry.underWay = Number(fields[1]) != 0;
      const std::uint64_t done = Number(fields[2]);
      // Checked before the cast, so that no value outside the enumeration gets in; this needs
      // kCompacted to stay the highest step.
      if (done > static_cast<std::uint64_t>(Step::kCompacted))
        throw Unreadable("an unknown step");
      entry.done = static_cast<Step>(done);
      entry.listedName = Unescape(fields[3]);
      entry.fileStem = Unescape(fields[4]);
      entries.push_back(std::move(entry));
    } else if (fields[0] == "sibling" && (fields.size() == 4 || fields.size() == 5) &&
               !entries.empty()) {
      if (fields.size() == 5 && fields[4] != "kept")
        throw Unreadable("a line it does not know");
      // A sibling line belongs to the nearest file line above it, which is why one that comes
      // before any file line is refused.
      entries.back().siblings.push_back(
          {Unescape(fields[1]), Number(fields[2]), Number(fields[3]), fields.size() == 5});
    } else {
      throw Unreadable("a line it does not know");
    }
  }
  // Reached without a header only when the text had no lines at all.
  if (!headerSeen)
    throw Unreadable("it is empty");
  return entries;
}

}  // namespace quorrel
