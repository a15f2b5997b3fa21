/*
 * Keeps the on-disk record of one file's maintenance in step with the work itself, so that an
 * interruption at any point leaves enough for a recovery to act on. Begin must come first: it
 * checks the names about to be used and stores an entry marked as under way. Mark then changes the
 * step in that entry, and End closes it with what StillOnDisk finds left. Each of the three loads
 * the whole record, changes one entry in memory and saves the whole list, so they share no state
 * but the file.
 */
#include "run/IntentRecord.h"

#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "run/FileRecovery.h"
#include "run/SiblingNames.h"
#include "run/SiblingsOnDisk.h"

namespace quorrel {

void IntentRecord::Begin(std::string_view listedName, std::string_view fileStem) const {
  // `known` points into `entries`, so the vector must stay unchanged until the loop below has
  // finished with it.
  std::vector<MaintenanceRecord::Entry> entries = record_.Load();
  const MaintenanceRecord::Entry* known = MaintenanceRecord::Find(entries, listedName);

  const std::string stem(fileStem);
  MaintenanceRecord::Entry entry;
  entry.listedName = std::string(listedName);
  entry.fileStem = stem;
  entry.underWay = true;
  // All the names are looked at once, before the loop, and nothing is saved until it ends: a
  // refusal for any of them leaves the earlier record as it was.
  const SiblingsOnDisk onDisk(stem, {SiblingNames::kAll.begin(), SiblingNames::kAll.end()});
  for (const char* suffix : SiblingNames::kAll) {
    const std::string name = stem + suffix;
    const platform::FileStatus& status = onDisk.Status(suffix);
    const bool own = SiblingNames::Own(known, suffix, status);
    const bool isBackup = std::string_view(suffix) == SiblingNames::kBackup;
    // Reading through `known` relies on Own answering true only for an entry that names this
    // suffix. Once the user has moved the backup and its journals away, Held is false, the refusal
    // ends, and the new entry starts without the kept mark.
    if (own && isBackup && known->Find(suffix)->kept && onDisk.Held(suffix)) {
      throw platform::Error(platform::err::kPathFileAccess,
                            "Path/File access error: " + name +
                                " is the backup kept after a repair that could not read "
                                "everything; move it away before the file is maintained again");
    }
    // Sound stands last because it opens the database read-write and runs a check over it; the
    // conditions before it spare that work when no earlier backup is at stake.
    if (own && isBackup && status.Exists() && !known->underWay &&
        !FileRecovery::Sound(listedName)) {
      // A backup copy left by an earlier run may be the last good copy of the file: it is
      // replaced only by a copy of a sound one.
      throw platform::Error(platform::err::kPathFileAccess,
                            "Path/File access error: " + name +
                                " holds the backup copy an earlier run left, and " +
                                std::string(listedName) + " no sound database; both were kept");
    }
    // The zeros stand for device and inode, which are not known before the file is made;
    // StillOnDisk fills them in later.
    if (own || !onDisk.Held(suffix)) {
      entry.siblings.push_back({suffix, 0, 0});
    } else if (isBackup) {
      // The copy replaces whatever holds its name: it must be ours.
      throw platform::Error(
          platform::err::kPathFileAccess,
          "Path/File access error: " + name + " is held by a file Quorrel did not make");
    }
  }
  // The entries read above, not a second read: one writer, and nothing wrote in between.
  if (MaintenanceRecord::Entry* existing = MaintenanceRecord::Find(entries, listedName)) {
    *existing = std::move(entry);
  } else {
    entries.push_back(std::move(entry));
  }
  record_.Save(entries);
}

void IntentRecord::Mark(std::string_view listedName, MaintenanceRecord::Step step) const {
  std::vector<MaintenanceRecord::Entry> entries = record_.Load();
  MaintenanceRecord::Entry* entry = MaintenanceRecord::Find(entries, listedName);
  // A step already recorded costs no write, and a file without an entry is left without one.
  if (entry == nullptr || entry->done == step)
    return;
  entry->done = step;
  record_.Save(entries);
}

std::vector<MaintenanceRecord::Sibling> IntentRecord::StillOnDisk(
    const MaintenanceRecord::Entry& entry) {
  std::vector<std::string> suffixes;
  for (const MaintenanceRecord::Sibling& sibling : entry.siblings)
    suffixes.push_back(sibling.suffix);
  // Own is asked with the identity recorded earlier, so a file that has since taken a sibling's
  // name can be told from the one the run made.
  const SiblingsOnDisk onDisk(entry.fileStem, suffixes);
  std::vector<MaintenanceRecord::Sibling> left;
  for (const MaintenanceRecord::Sibling& sibling : entry.siblings) {
    const platform::FileStatus& status = onDisk.Status(sibling.suffix);
    if (!SiblingNames::Own(&entry, sibling.suffix, status))
      continue;
    if (status.Exists()) {
      left.push_back({sibling.suffix, status.device, status.inode, sibling.kept});
    } else if (onDisk.Held(sibling.suffix)) {
      left.push_back({sibling.suffix, 0, 0, sibling.kept});
    }
  }
  return left;
}

void IntentRecord::End(std::string_view listedName, bool backupKept) const {
  std::vector<MaintenanceRecord::Entry> entries = record_.Load();
  MaintenanceRecord::Entry* entry = MaintenanceRecord::Find(entries, listedName);
  if (entry == nullptr)
    return;
  std::vector<MaintenanceRecord::Sibling> left = StillOnDisk(*entry);
  // The mark is only ever added here: a sibling already kept stays so even when `backupKept` is
  // false.
  for (MaintenanceRecord::Sibling& sibling : left)
    sibling.kept = sibling.kept || (backupKept && sibling.suffix == SiblingNames::kBackup);
  if (left.empty()) {
    // Comparing addresses picks out exactly the entry found above; `entry` must not be used after
    // the erase.
    std::erase_if(entries, [&](const MaintenanceRecord::Entry& e) { return &e == entry; });
  } else {
    // With the flag cleared, RecoverInterrupted passes over this entry, though its siblings stay
    // on record as the program's own.
    entry->underWay = false;
    entry->siblings = std::move(left);
  }
  record_.Save(entries);
}

}  // namespace quorrel
