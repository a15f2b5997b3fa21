#include "run/FileRecovery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "data/MaintenanceLog.h"
#include "platform/core/Error.h"
#include "platform/engine/SqliteConnection.h"
#include "platform/engine/SqliteStatement.h"
#include "platform/files/FileServices.h"
#include "run/IntentRecord.h"
#include "run/SiblingNames.h"
#include "run/SiblingsOnDisk.h"

namespace quorrel {
namespace {

using Entry = MaintenanceRecord::Entry;
using Step = MaintenanceRecord::Step;

constexpr std::string_view kCopyTemporary = ".quorrel-copy-";

// Whether `name` is `prefix` followed by the random letters and digits of a work file's name.
bool IsWorkName(const std::string& name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size())
    return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty())
      text += separator;
    text += part;
  }
  return text;
}

// The drive path of the folder that holds `name` (a drive path), without a trailing
// separator.
std::string FolderOf(const std::string& name) {
  const std::size_t cut = name.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

// Removes the work files that an interrupted maintenance of the listed file may have left
// beside it: the copy's hidden temporaries and the repair's salvage and scratch files (with
// whatever journals they had). Answers how many names went.
int RemoveWorkFiles(const std::string& listedName) {
  platform::FileServices& files = platform::Files();
  const std::filesystem::path host = files.HostPath(listedName);
  const std::string base = host.filename().native();
  const std::string folder = FolderOf(files.Status(listedName).diskName);
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(host.parent_path(), error)) {
    const std::string name = item.path().filename().native();
    const bool copyTemporary = IsWorkName(name, kCopyTemporary);
    const bool repairFile =
        name.starts_with(base + ".salvage-") || name.starts_with(base + ".scratch-");
    if (copyTemporary || repairFile)
      names.push_back(name);
  }
  // A file before its journals: deleting it takes them along.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  int removed = 0;
  for (const std::string& name : names) {
    const std::string drivePath = folder + "\\" + name;
    if (!files.Status(drivePath).Exists())
      continue;
    files.Kill(drivePath);
    ++removed;
  }
  return removed;
}

// Deletes the sibling `name` and whatever journals it has.
void DeleteSibling(const std::string& name) {
  platform::FileServices& files = platform::Files();
  if (files.Status(name).Exists()) {
    files.Kill(name);
    return;
  }
  for (const char* journal : SiblingNames::kJournals) {
    if (files.Status(name + journal).Exists())
      files.Kill(name + journal);
  }
}

// Before `source` takes the missing listed name: a journal already under the listed name can
// only have been on its way there with the file that was being renamed to it (a rename moves
// the journals first), so it goes back beside `source` unless that has one of its own.
void GatherJournals(const std::string& listedName, const std::string& source) {
  platform::FileServices& files = platform::Files();
  for (const char* journal : SiblingNames::kJournals) {
    if (files.Status(listedName + journal).Exists() && !files.Status(source + journal).Exists())
      files.Rename(listedName + journal, source + journal);
  }
}

}  // namespace

bool FileRecovery::Sound(std::string_view drivePath) {
  try {
    const platform::FileStatus status = platform::Files().Status(drivePath);
    if (status.kind != platform::FileStatus::Kind::kRegular || status.size == 0)
      return false;
    // Read-write, as the repair opens it: a hot journal is rolled back and a WAL replayed
    // first, as SQLite does for every connection.
    platform::SqliteConnection db(platform::Files().HostPath(drivePath),
                                  platform::SqliteConnection::Mode::ReadWrite);
    platform::SqliteStatement check(db, "PRAGMA quick_check");
    return check.Step() && check.ColumnText(0) == "ok";
  } catch (const platform::Error&) {
    return false;
  }
}

std::optional<FileRecovery::Report> FileRecovery::Recover(std::string_view listed) const {
  std::vector<Entry> entries = record_.Load();
  const Entry* known = MaintenanceRecord::Find(entries, listed);
  if (known == nullptr)
    return std::nullopt;
  Entry entry = *known;
  // The name as the maintenance knew it on disk: a file put back keeps that spelling.
  const std::string listedName = entry.listedName;
  const std::string& stem = entry.fileStem;
  platform::FileServices& files = platform::Files();
  std::vector<std::string> found;
  std::vector<std::string> done;
  found.push_back(entry.underWay ? "an interrupted maintenance" : "siblings an earlier run left");

  if (entry.underWay) {
    if (const int removed = RemoveWorkFiles(listedName))
      done.push_back("removed " + std::to_string(removed) + " work file(s) of its own");
  }

  if (!files.Status(listedName).Exists()) {
    found.push_back(listedName + " missing");
    struct Candidate {
      const char* suffix;
      Step needs;
    };
    static constexpr Candidate kCandidates[] = {{SiblingNames::kCompacted, Step::kCompacted},
                                                {SiblingNames::kSetAside, Step::kNone},
                                                {SiblingNames::kBackup, Step::kCopied}};
    for (const Candidate& candidate : kCandidates) {
      const std::string name = stem + candidate.suffix;
      const platform::FileStatus status = files.Status(name);
      if (entry.Find(candidate.suffix) == nullptr || !status.Exists() ||
          !SiblingNames::Own(&entry, candidate.suffix, status))
        continue;
      if (static_cast<int>(entry.done) < static_cast<int>(candidate.needs)) {
        found.push_back(name + " incomplete");
        continue;
      }
      if (!Sound(name)) {
        found.push_back(name + " not sound");
        continue;
      }
      GatherJournals(listedName, name);
      files.Rename(name, listedName);
      done.push_back("put " + name + " back under the listed name");
      entry.Drop(candidate.suffix);
      break;
    }
  }

  const bool sound = Sound(listedName);
  if (sound) {
    std::vector<std::string> leftovers;
    for (const char* suffix :
         {SiblingNames::kCompacted, SiblingNames::kSetAside, SiblingNames::kBackup}) {
      // A backup copy left after an error stays for the user until the next copy replaces it.
      if (std::string_view(suffix) == SiblingNames::kBackup && !entry.underWay)
        continue;
      if (entry.Find(suffix) != nullptr)
        leftovers.emplace_back(suffix);
    }
    // Looked at before any goes: deleting one sibling (and its journals) changes nothing of
    // what the others' names lead to.
    const SiblingsOnDisk onDisk(stem, leftovers);
    for (const std::string& suffix : leftovers) {
      if (SiblingNames::Own(&entry, suffix, onDisk.Status(suffix)) && onDisk.Held(suffix)) {
        const std::string name = stem + suffix;
        DeleteSibling(name);
        done.push_back("deleted " + name);
      }
      entry.Drop(suffix);
    }
  } else {
    found.push_back(listedName + " not a sound database");
  }

  // A WAL index without its WAL belongs to no connection: a crash while the repair took the
  // file out of WAL mode leaves one, which SQLite never removes beside a rollback-mode file.
  if (entry.underWay && files.Status(listedName + "-shm").Exists() &&
      !files.Status(listedName + "-wal").Exists()) {
    files.Kill(listedName + "-shm");
    done.push_back("removed " + listedName + "-shm");
  }

  if (!entry.underWay && done.empty())
    return std::nullopt;

  entry.underWay = false;
  entry.siblings = IntentRecord::StillOnDisk(entry);
  if (entry.siblings.empty()) {
    record_.Remove(listedName);
  } else {
    record_.Put(entry);
  }

  Report report;
  report.sound = sound;
  report.action = "Recovery: found " + Join(found, ", ") + "; " +
                  (done.empty() ? std::string(sound ? "nothing to put right" : "nothing deleted")
                                : Join(done, ", "));
  return report;
}

void FileRecovery::AtStartUp() {
  try {
    FileRecovery(MaintenanceRecord::InProgramDirectory()).RecoverInterrupted();
  } catch (const platform::Error& error) {
    // No program directory to find the record in: nothing was recorded there either.
    AddLogEntry("No Data File", "Recovery ERROR: " + error.Description(), "Error");
  }
}

void FileRecovery::RecoverInterrupted() const {
  std::vector<Entry> entries;
  try {
    entries = record_.Load();
  } catch (const platform::Error& error) {
    AddLogEntry("No Data File", "Recovery ERROR: " + error.Description(), "Error");
    return;
  }
  for (const Entry& entry : entries) {
    if (!entry.underWay)
      continue;
    try {
      if (const std::optional<Report> report = Recover(entry.listedName))
        AddLogEntry(entry.listedName, report->action, report->sound ? "Ok" : "Error");
    } catch (const platform::Error& error) {
      AddLogEntry(entry.listedName, "Recovery ERROR: " + error.Description(), "Error");
    }
  }
}

}  // namespace quorrel
