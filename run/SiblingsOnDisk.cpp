/*
 * Asks the file services once about a batch of names and folds the answers into one record per
 * suffix. The constructor lays the names out in groups and reads the statuses back by position.
 * Later queries answer from these stored records, so a change on disk after construction does not
 * show.
 */
#include "run/SiblingsOnDisk.h"

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/files/FileServices.h"
#include "run/SiblingNames.h"

namespace quorrel {

SiblingsOnDisk::SiblingsOnDisk(std::string_view fileStem,
                               const std::vector<std::string>& suffixes) {
  // Each sibling's name, then its journals' names, sibling after sibling.
  constexpr std::size_t kNamesEach = 1 + SiblingNames::kJournals.size();
  std::vector<std::string> names;
  names.reserve(suffixes.size() * kNamesEach);
  for (const std::string& suffix : suffixes) {
    const std::string name = std::string(fileStem) + suffix;
    names.push_back(name);
    for (const char* journal : SiblingNames::kJournals)
      names.push_back(name + journal);
  }
  std::vector<platform::FileStatus> statuses = platform::Files().Statuses(names);
  siblings_.reserve(suffixes.size());
  for (std::size_t i = 0; i < suffixes.size(); ++i) {
    // With two journals a group has three names: the second suffix finds its own status at index 3
    // and its journals at 4 and 5. This relies on the statuses coming back in the order of
    // `names`.
    Sibling sibling{suffixes[i], std::move(statuses[i * kNamesEach]), false};
    for (std::size_t j = 1; j < kNamesEach; ++j)
      sibling.journal = sibling.journal || statuses[i * kNamesEach + j].Exists();
    siblings_.push_back(std::move(sibling));
  }
}

const SiblingsOnDisk::Sibling& SiblingsOnDisk::Find(std::string_view suffix) const {
  for (const Sibling& sibling : siblings_) {
    if (sibling.suffix == suffix)
      return sibling;
  }
  throw platform::Error(platform::err::kInvalidProcedureCall,
                        "Invalid procedure call or argument: the sibling " + std::string(suffix) +
                            " was not looked at");
}

const platform::FileStatus& SiblingsOnDisk::Status(std::string_view suffix) const {
  return Find(suffix).status;
}

bool SiblingsOnDisk::Held(std::string_view suffix) const {
  const Sibling& sibling = Find(suffix);
  // A journal counts even when its database file is gone.
  return sibling.status.Exists() || sibling.journal;
}

}  // namespace quorrel
