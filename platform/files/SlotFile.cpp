#include "platform/files/SlotFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <limits>
#include <optional>

#include "platform/files/DurableFile.h"
#include "platform/files/ErrorFromErrno.h"
#include "platform/files/HostIo.h"
#include "platform/files/UniqueFd.h"

namespace platform {
namespace {

// Header, little-endian: magic (8), slot size (4), contents' length (4), sequence (8),
// checksum (4) over the 24 bytes before it and the contents, zero (4).
constexpr std::string_view kMagic = "QRSLOTS1";
constexpr std::size_t kSizeAt = 8;
constexpr std::size_t kLengthAt = 12;
constexpr std::size_t kSequenceAt = 16;
constexpr std::size_t kChecksumAt = 24;
static_assert(kMagic.size() == kSizeAt);
static_assert(kChecksumAt + 8 == SlotFile::kHeaderBytes);

// Set by an in-place write or sync that failed: until a new file replaces the old one, what
// reading the file shows may not be what the disk holds, so no slot of it is trusted as the
// one to keep. Process-wide, as one writer per file is; at worst a write of another file is
// made whole once more than needed.
std::atomic<bool> inPlaceInDoubt{false};

constexpr std::array<std::uint32_t, 256> CrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = CrcTable();

template <typename T>
void Put(std::string& out, std::size_t at, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out[at + i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
}

template <typename T>
T Get(std::string_view in, std::size_t at) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    value =
        static_cast<T>(value | static_cast<T>(static_cast<unsigned char>(in[at + i])) << (8 * i));
  return value;
}

struct WholeSlot {
  std::size_t index = 0;
  std::uint64_t sequence = 0;
  std::string_view contents;
};

// The slot that starts at `slot` (a view of exactly one slot's bytes) when it is whole.
std::optional<WholeSlot> Whole(std::string_view slot, std::size_t index) {
  if (slot.size() < SlotFile::kHeaderBytes || slot.substr(0, kMagic.size()) != kMagic)
    return std::nullopt;
  const auto length = Get<std::uint32_t>(slot, kLengthAt);
  if (Get<std::uint32_t>(slot, kSizeAt) != slot.size() ||
      length > slot.size() - SlotFile::kHeaderBytes)
    return std::nullopt;
  const std::string_view contents = slot.substr(SlotFile::kHeaderBytes, length);
  const std::uint32_t crc = Crc32(contents, Crc32(slot.substr(0, kChecksumAt)));
  if (crc != Get<std::uint32_t>(slot, kChecksumAt))
    return std::nullopt;
  return WholeSlot{index, Get<std::uint64_t>(slot, kSequenceAt), contents};
}

// The newest whole slot of the file's bytes `all`, which start with the magic.
std::optional<WholeSlot> Newest(std::string_view all) {
  if (all.size() % 2 != 0)
    return std::nullopt;
  const std::size_t slotBytes = all.size() / 2;
  std::optional<WholeSlot> first = Whole(all.substr(0, slotBytes), 0);
  std::optional<WholeSlot> second = Whole(all.substr(slotBytes), 1);
  if (first && second)
    return second->sequence > first->sequence ? second : first;
  return first ? first : second;
}

}  // namespace

std::uint32_t Crc32(std::string_view data, std::uint32_t crc) {
  crc = ~crc;
  for (const char c : data)
    crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFFU] ^ (crc >> 8);
  return ~crc;
}

std::string SlotFile::Slot(std::string_view contents, std::uint64_t sequence,
                           std::uint32_t slotBytes) {
  std::string slot(kHeaderBytes, '\0');
  slot.replace(0, kMagic.size(), kMagic);
  Put(slot, kSizeAt, slotBytes);
  Put(slot, kLengthAt, static_cast<std::uint32_t>(contents.size()));
  Put(slot, kSequenceAt, sequence);
  Put(slot, kChecksumAt, Crc32(contents, Crc32(std::string_view(slot).substr(0, kChecksumAt))));
  slot.append(contents);
  return slot;
}

std::string SlotFile::Image(std::string_view contents, std::uint64_t sequence) {
  std::size_t slotBytes = kSmallestSlotBytes;
  while (slotBytes < kHeaderBytes + contents.size())
    slotBytes *= 2;
  std::string image = Slot(contents, sequence, static_cast<std::uint32_t>(slotBytes));
  image.resize(2 * slotBytes, '\0');
  return image;
}

SlotFile::Contents SlotFile::Read(const std::filesystem::path& file) {
  std::optional<std::string> all = DurableFile::Read(file);
  if (!all)
    return {Kind::kMissing, {}};
  if (!all->starts_with(kMagic))
    return {Kind::kOther, std::move(*all)};
  const std::optional<WholeSlot> newest = Newest(*all);
  if (!newest)
    return {Kind::kDamaged, {}};
  return {Kind::kSlots, std::string(newest->contents)};
}

void SlotFile::Write(const std::filesystem::path& file, std::string_view contents) {
  const std::string& name = file.native();
  std::optional<WholeSlot> newest;
  std::string all;
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (fd.Valid()) {
    all = DurableFile::ReadRest(fd.Get(), name);
    if (all.starts_with(kMagic))
      newest = Newest(all);
  } else if (errno != ENOENT) {
    throw ErrorFromErrno(errno, name);
  }
  const std::size_t slotBytes = all.size() / 2;
  const bool inPlace = newest && !inPlaceInDoubt.load() &&
                       kHeaderBytes + contents.size() <= slotBytes &&
                       newest->sequence < std::numeric_limits<std::uint64_t>::max();
  if (!inPlace) {
    // Whatever the old file held, the rename replaces it whole: its slots do not matter.
    fd = UniqueFd();
    DurableFile::Write(file, Image(contents));
    inPlaceInDoubt.store(false);
    return;
  }
  // The slot that does not hold the newest version: a tear of it leaves that version whole.
  const std::size_t target = 1 - newest->index;
  const std::string slot =
      Slot(contents, newest->sequence + 1, static_cast<std::uint32_t>(slotBytes));
  int failure = host::WriteAt(fd.Get(), file, slot, static_cast<off_t>(target * slotBytes));
  if (failure == 0)
    failure = host::SyncFileData(fd.Get(), file);
  if (failure != 0) {
    inPlaceInDoubt.store(true);
    throw ErrorFromErrno(failure, name);
  }
}

}  // namespace platform
