// The two-slot file: which version a reader takes from what a crash can leave (a torn or
// garbled slot, a file of the earlier layout), and what a write changes on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/HostFaults.h"
#include "platform/files/SlotFile.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using host::HostCall;
using host::ScopedHostFaults;
using quorrel::test::RaisedBy;
using quorrel::test::TempDrive;
using Kind = SlotFile::Kind;

constexpr std::uint32_t kSlot = SlotFile::kSmallestSlotBytes;

std::string Padded(std::string slot, std::size_t size = kSlot) {
  slot.resize(size, '\0');
  return slot;
}

// A file of two slots, each as given (padded to the slot's size).
std::string TwoSlots(const std::string& first, const std::string& second) {
  return Padded(first) + Padded(second);
}

std::string Flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

void WriteRaw(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadRaw(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint64_t Inode(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0);
  return status.st_ino;
}

TEST(Crc32, MatchesTheStandardCheckValues) {
  struct Case {
    std::string data;
    std::uint32_t crc;
  };
  for (const Case& c : std::vector<Case>{{"", 0x00000000U},
                                         {"a", 0xE8B7BE43U},
                                         {"123456789", 0xCBF43926U},
                                         {std::string(32, '\0'), 0x190A55ADU}})
    EXPECT_EQ(Crc32(c.data), c.crc) << c.data;
  // Continued over two parts, as over a header and its contents.
  EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926U);
}

const std::string kOlder = SlotFile::Slot("older", 5, kSlot);
const std::string kNewer = SlotFile::Slot("newer", 6, kSlot);
// Offsets inside a slot's header: the length at 12, the sequence at 16, the checksum at 24.
constexpr std::size_t kLengthByte = 12;
constexpr std::size_t kSequenceByte = 16;
constexpr std::size_t kChecksumByte = 24;
constexpr std::size_t kFirstContentsByte = SlotFile::kHeaderBytes;

struct ReadCase {
  const char* name;
  std::optional<std::string> bytes;  // the file; none: no file
  Kind kind;
  std::string text;
};

class SlotFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SlotFileRead, TakesTheNewestWholeSlot) {
  TempDrive drive;
  const fs::path file = drive.HostPath("record");
  if (GetParam().bytes)
    WriteRaw(file, *GetParam().bytes);
  const SlotFile::Contents contents = SlotFile::Read(file);
  EXPECT_EQ(contents.kind, GetParam().kind);
  EXPECT_EQ(contents.text, GetParam().text);
}

// A write that was cut short leaves the newer slot's first part new and the rest as it was.
std::string TornOver(const std::string& before, const std::string& after, std::size_t cut) {
  return after.substr(0, cut) + Padded(before).substr(cut);
}

INSTANTIATE_TEST_SUITE_P(
    States, SlotFileRead,
    ::testing::Values(
        ReadCase{"NoFile", std::nullopt, Kind::kMissing, ""},
        ReadCase{"NewFile", SlotFile::Image("first"), Kind::kSlots, "first"},
        ReadCase{"NewFileWithoutContents", SlotFile::Image(""), Kind::kSlots, ""},
        ReadCase{"SecondSlotNewer", TwoSlots(kOlder, kNewer), Kind::kSlots, "newer"},
        ReadCase{"FirstSlotNewer", TwoSlots(kNewer, kOlder), Kind::kSlots, "newer"},
        ReadCase{"SecondSlotsContentsGarbled",
                 TwoSlots(kOlder, Flipped(kNewer, kFirstContentsByte)), Kind::kSlots, "older"},
        ReadCase{"FirstSlotsContentsGarbled",
                 TwoSlots(Flipped(kNewer, kFirstContentsByte + 4), kOlder), Kind::kSlots, "older"},
        ReadCase{"ChecksumGarbled", TwoSlots(kOlder, Flipped(kNewer, kChecksumByte)), Kind::kSlots,
                 "older"},
        ReadCase{"SequenceGarbled", TwoSlots(Flipped(kNewer, kSequenceByte), kOlder), Kind::kSlots,
                 "older"},
        ReadCase{"LengthBeyondTheSlot", TwoSlots(kOlder, Flipped(kNewer, kLengthByte + 2)),
                 Kind::kSlots, "older"},
        ReadCase{"SecondSlotTornInItsContents",
                 Padded(kOlder) + TornOver(SlotFile::Slot(std::string(2000, 'o'), 4, kSlot),
                                           SlotFile::Slot(std::string(2000, 'n'), 6, kSlot), 1024),
                 Kind::kSlots, "older"},
        ReadCase{"FirstSlotTornInItsHeader",
                 TornOver(kOlder, SlotFile::Slot("newer!", 7, kSlot), 20) +
                     Padded(SlotFile::Slot("middle", 6, kSlot)),
                 Kind::kSlots, "middle"},
        ReadCase{"SecondSlotNeverWritten", Padded(kOlder) + std::string(kSlot, '\0'), Kind::kSlots,
                 "older"},
        ReadCase{"SlotOfAnotherSize", TwoSlots(kOlder, SlotFile::Slot("newer", 6, 2 * kSlot)),
                 Kind::kSlots, "older"},
        ReadCase{"BothSlotsGarbled",
                 TwoSlots(Flipped(kOlder, kChecksumByte), Flipped(kNewer, kFirstContentsByte)),
                 Kind::kDamaged, ""},
        ReadCase{"CutToAnOddSize", Padded(kOlder) + "x", Kind::kDamaged, ""},
        ReadCase{"EarlierLayout", "quorrel maintenance record 1\n", Kind::kOther,
                 "quorrel maintenance record 1\n"},
        ReadCase{"EmptyFile", "", Kind::kOther, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The host calls that a write makes, by kind.
struct Calls {
  std::vector<HostCall> kinds;
  ScopedHostFaults hook{[this](HostCall kind, const fs::path&) {
    kinds.push_back(kind);
    return 0;
  }};
};

TEST(SlotFileWrite, ChangesTheFileInPlaceWithOneWriteAndOneSyncAndKeepsTheVersionBefore) {
  TempDrive drive;
  const fs::path file = drive.HostPath("record");
  SlotFile::Write(file, "first");
  const std::uint64_t inode = Inode(file);
  std::string before = "first";
  for (const std::string text : {"second", "third, longer", "", "fifth"}) {
    Calls calls;
    SlotFile::Write(file, text);
    EXPECT_EQ(calls.kinds, (std::vector<HostCall>{HostCall::kWriteInPlace, HostCall::kSyncFile}))
        << text;
    EXPECT_EQ(SlotFile::Read(file).text, text);
    // The other slot still holds the version before: a tear of the next write leaves it.
    const std::string all = ReadRaw(file);
    ASSERT_EQ(all.size(), 2 * std::size_t{kSlot});
    const std::string kept = SlotFile::Slot(before, 0, kSlot).substr(kFirstContentsByte);
    const bool inFirst = all.compare(kFirstContentsByte, kept.size(), kept) == 0;
    const bool inSecond = all.compare(kSlot + kFirstContentsByte, kept.size(), kept) == 0;
    EXPECT_TRUE(inFirst || inSecond) << text;
    before = text;
  }
  EXPECT_EQ(Inode(file), inode);
  EXPECT_EQ(std::distance(fs::directory_iterator(drive.Root()), fs::directory_iterator()), 1);
}

TEST(SlotFileWrite, OverATornSlotKeepsTheWholeOne) {
  TempDrive drive;
  const fs::path file = drive.HostPath("record");
  WriteRaw(file, TwoSlots(kOlder, Flipped(kNewer, kFirstContentsByte)));
  SlotFile::Write(file, "after");
  EXPECT_EQ(SlotFile::Read(file).text, "after");
  EXPECT_EQ(ReadRaw(file).substr(0, kSlot), Padded(kOlder));
}

struct RemadeCase {
  const char* name;
  std::string bytes;     // the file before the write
  std::string contents;  // what is written
  std::size_t size;      // the file's size after it
};

class SlotFileRemade : public ::testing::TestWithParam<RemadeCase> {};

// Where no slot can take the write, a new file replaces the old one whole, under a new inode.
TEST_P(SlotFileRemade, ReplacesTheFileWholeAndTheNextWriteIsInPlace) {
  TempDrive drive;
  const fs::path file = drive.HostPath("record");
  WriteRaw(file, GetParam().bytes);
  const std::uint64_t inode = Inode(file);
  SlotFile::Write(file, GetParam().contents);
  EXPECT_NE(Inode(file), inode);
  EXPECT_EQ(fs::file_size(file), GetParam().size);
  const SlotFile::Contents read = SlotFile::Read(file);
  EXPECT_EQ(read.kind, Kind::kSlots);
  EXPECT_EQ(read.text, GetParam().contents);

  Calls calls;
  SlotFile::Write(file, "next");
  EXPECT_EQ(calls.kinds, (std::vector<HostCall>{HostCall::kWriteInPlace, HostCall::kSyncFile}));
  EXPECT_EQ(SlotFile::Read(file).text, "next");
}

const std::string kLarge(kSlot, 'x');

INSTANTIATE_TEST_SUITE_P(
    States, SlotFileRemade,
    ::testing::Values(
        RemadeCase{"EarlierLayout", "quorrel maintenance record 1\n", "new", 2 * kSlot},
        RemadeCase{"BothSlotsGarbled",
                   TwoSlots(Flipped(kOlder, kChecksumByte), Flipped(kNewer, kChecksumByte)), "new",
                   2 * kSlot},
        RemadeCase{"ContentsOutgrowTheSlots", SlotFile::Image("small"), kLarge, 4 * kSlot},
        // The sequence would wrap: the new file starts it again.
        RemadeCase{
            "LastSequenceNumber",
            TwoSlots(SlotFile::Slot("last", std::numeric_limits<std::uint64_t>::max(), kSlot),
                     kOlder),
            "new", 2 * kSlot}),
    [](const auto& info) { return std::string(info.param.name); });

// After an in-place write or its sync failed, what the cache shows may not be on disk: the
// failed write reads as before, and the next write makes the file anew.
TEST(SlotFileWrite, AfterAFailedWriteOrSyncTheNextWriteMakesTheFileAnew) {
  for (const HostCall failing : {HostCall::kWriteInPlace, HostCall::kSyncFile}) {
    TempDrive drive;
    const fs::path file = drive.HostPath("record");
    SlotFile::Write(file, "before");
    const std::uint64_t inode = Inode(file);
    {
      const ScopedHostFaults hook(
          [&](HostCall kind, const fs::path&) { return kind == failing ? EIO : 0; });
      const std::optional<Error> error = RaisedBy([&] { SlotFile::Write(file, "lost"); });
      ASSERT_TRUE(error.has_value()) << host::HostCallName(failing);
    }
    if (failing == HostCall::kWriteInPlace) {
      EXPECT_EQ(SlotFile::Read(file).text, "before");
    }
    SlotFile::Write(file, "after");
    EXPECT_NE(Inode(file), inode) << host::HostCallName(failing);
    EXPECT_EQ(SlotFile::Read(file).text, "after");
  }
}

}  // namespace
}  // namespace platform
