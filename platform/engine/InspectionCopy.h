#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// A private copy of a database file and its journal siblings ("-wal", "-journal") in a new
// temporary directory of its own, for looking at a database without touching it. The
// original is only ever opened read-only, for reading: no lock is taken on it, no byte of it
// or of its siblings is written, and no sibling is created or removed beside it. The
// directory and everything in it go with the object (the destructor never throws).
//
// A copy is taken of all the files at once: if any of them changes size or time while it is
// read (another program writing), the whole copy is taken again, a few times at most; a copy
// that never came out steady is still kept, and Steady() says so.
class InspectionCopy {
 public:
  // Copies the host file `original` (which must exist) and whichever of its journals exist
  // into a new directory under `temporaryRoot`. Throws platform::Error: 75 when the
  // directory cannot be made or the original cannot be read, 57 when a read or a write
  // fails, 61 when the temporary filesystem is full.
  InspectionCopy(const std::filesystem::path& original, const std::filesystem::path& temporaryRoot);
  ~InspectionCopy();
  InspectionCopy(const InspectionCopy&) = delete;
  InspectionCopy& operator=(const InspectionCopy&) = delete;

  // The copy of the database file, its copied journals beside it under their usual names.
  const std::filesystem::path& Database() const { return database_; }
  // A name in the copy's directory, free for the caller's own use (e.g. a trial compaction).
  std::filesystem::path Scratch(const char* name) const { return directory_ / name; }
  // Whether no file changed while it was copied.
  bool Steady() const { return steady_; }

 private:
  std::filesystem::path directory_;
  std::filesystem::path database_;
  bool steady_ = false;
};

}  // namespace platform
