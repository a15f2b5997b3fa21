#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320), continued from `crc`.
std::uint32_t Crc32(std::string_view data, std::uint32_t crc = 0);

// A small file of the program's own that must survive a crash or a power cut whole or not at
// all, changed in place at the cost of one write and one data sync. The file holds two slots
// of equal size, one after the other; each slot holds one version of the contents behind a
// header with a sequence number, the contents' length and a checksum. A change goes to the
// slot that does not hold the newest version and is synced before Write returns, so a write
// cut short (a torn slot) leaves the other slot whole, and a reader takes the whole slot of
// the higher sequence number: the contents before the change or after it, never a part.
//
// The file is made whole by DurableFile (written under a hidden name, synced, renamed, the
// directory synced): when it does not exist yet, when it is not of this layout, when the
// contents outgrow its slots, and after an in-place write or sync failed (the cached bytes
// may then differ from the disk's, and a new file is the one thing that does not depend on
// them). Its size never changes in place, so the slots' size is half the file's.
//
// Host paths; failures raise the file services' numbers (ErrorFromErrno) naming `file`. One
// writer per file.
class SlotFile {
 public:
  static constexpr std::size_t kHeaderBytes = 32;
  static constexpr std::size_t kSmallestSlotBytes = 4096;

  enum class Kind {
    kMissing,  // no such file
    kSlots,    // of this layout: `text` holds the newest whole slot's contents
    kDamaged,  // of this layout, but neither slot is whole
    kOther,    // not of this layout (a file an earlier version wrote): `text` holds all of it
  };
  struct Contents {
    Kind kind = Kind::kMissing;
    std::string text;
  };

  static Contents Read(const std::filesystem::path& file);
  // Makes `contents` the file's newest version (creating the file). When this returns it is on
  // disk; on failure the file reads as before.
  static void Write(const std::filesystem::path& file, std::string_view contents);

  // The bytes of one slot of `slotBytes` holding `contents` as version `sequence`: the header
  // and the contents, without the padding to the slot's end.
  static std::string Slot(std::string_view contents, std::uint64_t sequence,
                          std::uint32_t slotBytes);
  // The bytes of a whole new file holding `contents` as version `sequence` in its first slot,
  // the second empty; the slots are the smallest power of two from kSmallestSlotBytes that
  // holds the contents.
  static std::string Image(std::string_view contents, std::uint64_t sequence = 1);
};

}  // namespace platform
