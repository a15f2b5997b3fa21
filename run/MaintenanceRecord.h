#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

// What the program knows of the files it is maintaining and of the siblings it has made: a
// small file in the program directory, changed in place in one of its two slots (SlotFile), so
// that after a crash it says what it said before the last change or after it.
//
// One entry per listed file that either is under maintenance now (or was, when a run was
// interrupted: `underWay`), or has siblings that a maintenance made and left behind (the
// backup copy after an error, say). Only the siblings an entry names are the program's own;
// every other file of a sibling's name belongs to someone else.
//
// Why a file and not a table of the control database: the program never creates the control
// database's tables, and the control databases that exist have no such table; the control
// database is also held open by the list's cursor and written by every log row during a run,
// and may itself be what is damaged or locked. A file of its own is changed durably with one
// write and one sync, needs no engine, and can be read at start-up before the engine is set up.
class MaintenanceRecord {
 public:
  // The maintenance steps after which what is on disk means something else to a recovery.
  enum class Step {
    kNone,       // the record was written; the copy may be under way
    kCopied,     // the backup copy is complete, with its journals
    kCompacted,  // the compacted file is complete, synced and checked
  };

  struct Sibling {
    std::string suffix;  // "RVB", "APB" or "CRB"
    // The file's identity when it was left behind; 0 while the maintenance is under way.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // A backup copy kept for the user after a repair that could not read everything: the one
    // copy that holds what the repair lost, which no later copy may replace.
    bool kept = false;
  };

  struct Entry {
    std::string listedName;  // as listed, a drive path
    std::string fileStem;    // the listed name less its last three characters
    bool underWay = false;
    Step done = Step::kNone;
    std::vector<Sibling> siblings;

    // The sibling of that suffix the entry names, if any.
    const Sibling* Find(std::string_view suffix) const;
    void Drop(std::string_view suffix);
  };

  // The record in the program directory.
  static MaintenanceRecord InProgramDirectory();
  explicit MaintenanceRecord(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& File() const { return file_; }

  // Every entry; none when there is no record. 75 when the record cannot be read or makes no
  // sense: then nothing can be told to be the program's own.
  std::vector<Entry> Load() const;
  // Replaces the record with `entries`; on disk when this returns. With none, a record file
  // that exists stays and holds no entry (the next maintenance changes it in place), and none
  // is made where there is no file.
  void Save(const std::vector<Entry>& entries) const;

  // The entry of the listed name `listedName`, matched as the file services match names
  // (without regard to letter case), in `entries`.
  static Entry* Find(std::vector<Entry>& entries, std::string_view listedName);
  // Replaces the entry of `entry.listedName` in the record with `entry`, or adds it.
  void Put(const Entry& entry) const;
  // Removes the entry of `listedName` from the record, if there is one.
  void Remove(std::string_view listedName) const;

  // The record's text for `entries`, and back; for Save and Load.
  static std::string Format(const std::vector<Entry>& entries);
  static std::vector<Entry> Parse(std::string_view text);

 private:
  std::filesystem::path file_;
};

}  // namespace quorrel
