#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FileStatus.h"

namespace quorrel {

// What is on disk under some sibling names of one file and under their journals' names
// (SiblingNames::kJournals), looked at in one call to the file services: their folder is listed
// at most once for all of them, rather than once for each name that is missing.
class SiblingsOnDisk {
 public:
  // Looks at stem + suffix and stem + suffix + journal for each of `suffixes`. Raises as
  // FileServices::Status.
  SiblingsOnDisk(std::string_view fileStem, const std::vector<std::string>& suffixes);

  // The status of stem + `suffix`. `suffix` is one of those looked at; any other raises 5.
  const platform::FileStatus& Status(std::string_view suffix) const;
  // Whether a file or a journal of one is on disk under stem + `suffix`.
  bool Held(std::string_view suffix) const;

 private:
  struct Sibling {
    std::string suffix;
    platform::FileStatus status;
    bool journal = false;
  };
  const Sibling& Find(std::string_view suffix) const;

  std::vector<Sibling> siblings_;
};

}  // namespace quorrel
