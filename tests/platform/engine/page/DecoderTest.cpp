// The record decoder over records written byte by byte: what each serial type decodes to, and
// which malformed records it refuses.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/page/RecordDecoder.h"

namespace quorrel::test {
namespace {
using platform::page::RecordDecoder;
using platform::page::RecordValue;
using Kind = RecordValue::Kind;

// Takes int because a list of char would reject 0xff as a narrowing conversion. Values from 0 to
// 255 each give one byte.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes)
    out += static_cast<char>(b);
  return out;
}

// An empty optional means the record was refused. The cast to unsigned keeps bytes from 0x80 up
// from being read as negative numbers.
std::optional<std::vector<RecordValue>> Decode(const std::string& record, bool utf8 = true) {
  return RecordDecoder(utf8).Decode(reinterpret_cast<const unsigned char*>(record.data()),
                                    record.size());
}

RecordValue Integer(std::int64_t v) {
  RecordValue value;
  value.kind = Kind::Integer;
  value.integer = v;
  return value;
}

struct IntegerCase {
  const char* label;
  std::string record;
  std::int64_t expected;
};

// In {2, 1, 0x80} the header is 2 bytes long, its own length byte included, serial type 1
// announces a one-byte integer, and 0x80 is -128 in two's complement. Type 5 stands for 6 bytes,
// and types 8 and 9 have no body at all: the type is the value.
TEST(RecordDecoderTest, IntegersOfEverySizeAreSignExtended) {
  const std::vector<IntegerCase> cases = {
      {"1 byte", Bytes({2, 1, 0x80}), -128},
      {"2 bytes", Bytes({2, 2, 0x7f, 0xff}), 32767},
      {"3 bytes", Bytes({2, 3, 0xff, 0xff, 0xfe}), -2},
      {"4 bytes", Bytes({2, 4, 0x80, 0, 0, 0}), -2147483648LL},
      {"6 bytes", Bytes({2, 5, 0x80, 0, 0, 0, 0, 0}), -140737488355328LL},
      {"8 bytes", Bytes({2, 6, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
       9223372036854775807LL},
      {"constant 0", Bytes({2, 8}), 0},
      {"constant 1", Bytes({2, 9}), 1},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto values = Decode(c.record);
    // Must come before the optional is read. A failure ends the whole test, so later cases don't
    // run.
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), 1u);
    EXPECT_EQ(values->at(0), Integer(c.expected));
  }
}

// The header is 5 bytes: its length and four types. Text type 19 has (19 - 13) / 2 = 3 bytes and
// blob type 16 has (16 - 12) / 2 = 2, so the body is 8 + 3 + 2 + 0 = 13 bytes.
TEST(RecordDecoderTest, RealTextBlobAndNullKeepTheirBytes) {
  // 1.5 as an IEEE double, big-endian; "hé" in UTF-8 (3 bytes: type 19); a 2-byte blob
  // (type 16); NULL.
  const auto values =
      Decode(Bytes({5, 7, 19, 16, 0, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0, 'h', 0xc3, 0xa9, 0x00, 0xff}));
  ASSERT_TRUE(values.has_value());
  ASSERT_EQ(values->size(), 4u);
  EXPECT_EQ(values->at(0).kind, Kind::Real);
  EXPECT_EQ(values->at(0).real, 1.5);
  EXPECT_EQ(values->at(1).kind, Kind::Text);
  EXPECT_EQ(values->at(1).bytes, "h\xc3\xa9");
  EXPECT_EQ(values->at(2).kind, Kind::Blob);
  // Built with Bytes because a string literal starting with a zero byte would compare as empty.
  EXPECT_EQ(values->at(2).bytes, Bytes({0x00, 0xff}));
  EXPECT_EQ(values->at(3).kind, Kind::Null);
}

struct MalformedCase {
  const char* label;
  std::string record;
};

// Sizes must match exactly in both directions: types 1 and 2 need 3 bytes but get 2, and a lone
// type 1 needs 1 but gets 2. In the last case, F4 90 80 80 would be U+110000, one past the Unicode
// limit.
TEST(RecordDecoderTest, RefusesBytesThatAreNoRecord) {
  const std::vector<MalformedCase> cases = {
      {"empty payload", ""},
      {"header longer than the payload", Bytes({9, 1, 5})},
      {"header length inside its own varint", Bytes({0, 1, 5})},
      {"serial type runs past the header", Bytes({2, 0x81, 0x01})},
      {"values shorter than their types", Bytes({3, 1, 2, 7, 0})},
      {"values longer than their types", Bytes({2, 1, 7, 8})},
      {"reserved serial type 10", Bytes({2, 10})},
      {"reserved serial type 11", Bytes({2, 11})},
      {"varint of 0xff bytes to the end", Bytes({0xff, 0xff, 0xff})},
      {"text with a stray continuation byte", Bytes({2, 17, 'a', 0x80})},
      {"text with an overlong form", Bytes({2, 17, 0xc0, 0xaf})},
      {"text cut in a sequence", Bytes({2, 17, 'a', 0xe2})},
      {"text past U+10FFFF", Bytes({2, 21, 0xf4, 0x90, 0x80, 0x80})},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(Decode(c.record).has_value());
  }
}

TEST(RecordDecoderTest, TextOfAUtf16FileIsNotHeldToUtf8) {
  // "a" in UTF-16be is 0x00 0x61; 0xd8 0x3d is half of a surrogate pair, not UTF-8 at all.
  const std::string record = Bytes({2, 17, 0xd8, 0x3d});
  // The same bytes are refused first, which shows that the flag alone makes the difference below.
  EXPECT_FALSE(Decode(record, true).has_value());
  const auto values = Decode(record, false);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->at(0).bytes, Bytes({0xd8, 0x3d}));
}

}  // namespace
}  // namespace quorrel::test
