// Field values: the kinds read from the declared column types, and the conversion of values
// written into a field's kind, with the form they are stored in.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/ErrorNumber.h"
#include "tests/platform/engine/cursor/EngineTestSupport.h"

namespace quorrel::test {
namespace {

using platform::DateTime;
using platform::Recordset;
using platform::RecordsetType;
using platform::Variant;
namespace err = platform::err;

// A cell and the value expected from it. The row is a position counted from 0, so row 1 is Bob,
// whose ID is 2.
struct ReadCase {
  const char* field;
  int row;  // 0 Ann, 1 Bob, 2 Cid
  Variant expected;
};

class FieldRead : public PeopleTest, public ::testing::WithParamInterface<ReadCase> {};

// Reads each cell in two ways, by position and as a field of the current row, and from a live
// cursor as well as a fixed copy. All of these must agree on the kind of the value, not only on
// its text.
TEST_P(FieldRead, HasTheKindOfItsColumn) {
  const ReadCase& read = GetParam();
  for (const RecordsetType type : {RecordsetType::Dynaset, RecordsetType::Snapshot}) {
    Recordset cursor = Open(type);
    EXPECT_EQ(cursor.ValueAt(read.row, read.field), read.expected);
    // Field knows only the current row, so the cursor has to be moved there first; ValueAt above
    // did not move it.
    cursor.SetAbsolutePosition(read.row);
    EXPECT_EQ(cursor.Field(read.field), read.expected);
  }
}

// Active is stored as -1 or 0 and must come back as a Boolean, and Born is stored as text and must
// come back as a date. A null stays apart from an empty text: Ann's Note is null, Cid's is "". The
// last two cases spell the field name in another case than the table does.
INSTANTIATE_TEST_SUITE_P(
    Columns, FieldRead,
    ::testing::Values(ReadCase{"ID", 1, Variant(2)}, ReadCase{"Name", 0, Variant("Ann")},
                      ReadCase{"Active", 0, Variant(true)}, ReadCase{"Active", 1, Variant(false)},
                      ReadCase{"Born", 0, Variant(DateTime{1990, 5, 17, 8, 30, 0})},
                      ReadCase{"Born", 1, Variant(DateTime{1985, 12, 1, 0, 0, 0})},
                      ReadCase{"Born", 2, Variant()}, ReadCase{"Score", 1, Variant(2.25)},
                      ReadCase{"Visits", 0, Variant(3)}, ReadCase{"Visits", 2, Variant()},
                      ReadCase{"Note", 0, Variant()}, ReadCase{"Note", 2, Variant("")},
                      ReadCase{"name", 2, Variant("Cid")}, ReadCase{"ACTIVE", 2, Variant(true)}),
    [](const auto& info) {
      // Test names must be unique within the suite, and one field appears in several cases, so the
      // row is added: Active_row0 and Active_row1.
      return std::string(info.param.field) + "_row" + std::to_string(info.param.row);
    });

// The text form has to use the words and not the stored numbers -1 and 0.
TEST_F(PeopleTest, BooleanTextFormIsTrueOrFalse) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  EXPECT_EQ(cursor.Field("Active").ToText(), "True");
  cursor.MoveNext();
  EXPECT_EQ(cursor.Field("Active").ToText(), "False");
}

// One value to write and what must become of it. When error is not 0 the test ends at SetField, so
// read and stored are then never looked at.
struct WriteCase {
  const char* name;
  const char* field;
  Variant written;
  Variant read;        // as the cursor reads it back after Update
  const char* stored;  // SQLite's typeof() and value, as "type:value"
  int error;           // the error SetField raises instead, or 0
};

class FieldWrite : public PeopleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FieldWrite, IsConvertedToTheFieldsKind) {
  const WriteCase& write = GetParam();
  Recordset cursor = Open(RecordsetType::Dynaset);
  // A new cursor stands on Ann, whose ID is 1; the query at the end relies on that.
  cursor.Edit();
  // Conversion happens in SetField, so a bad value is refused at the assignment and not later in
  // Update.
  const int error = ErrorOf([&] { cursor.SetField(write.field, write.written); });
  EXPECT_EQ(error, write.error);
  if (error != 0)
    return;
  cursor.Update();
  // Checks the value through the cursor first and then in the file through another connection. A
  // value could read back correctly and still be stored in a form that other programs do not
  // expect.
  EXPECT_EQ(cursor.Field(write.field), write.read);
  // Joins type and value into one text, such as "integer:12". In SQL, joining anything with a null
  // gives null, so coalesce puts an empty text in its place and a null shows as "null:".
  EXPECT_EQ(SqlValue(Host(), std::string("SELECT typeof(") + write.field + ") || ':' || " +
                                 "coalesce(" + write.field + ", '') FROM People WHERE ID = 1"),
            write.stored);
}

// True is stored as -1 both in a yes/no field and in a whole-number field. 2.5 becomes 2 and is
// not rounded up, and 3e10 overflows because it lies above the 32-bit limit of 2147483647. 2024
// has a 29 February and 2023 has none, so the second date is refused. For 0.1 + 0.2 the stored
// text says 0.3 only because SQLite shortens the number when it turns it into text; the exact
// double is checked by the read value.
INSTANTIATE_TEST_SUITE_P(
    Values, FieldWrite,
    ::testing::Values(
        WriteCase{"YesWord", "Active", Variant("Yes"), Variant(true), "integer:-1", 0},
        WriteCase{"NoWordAnyCase", "Active", Variant("no"), Variant(false), "integer:0", 0},
        WriteCase{"TrueWord", "Active", Variant("TRUE"), Variant(true), "integer:-1", 0},
        WriteCase{"FalseBoolean", "Active", Variant(false), Variant(false), "integer:0", 0},
        WriteCase{"MinusOne", "Active", Variant(-1), Variant(true), "integer:-1", 0},
        WriteCase{"Zero", "Active", Variant(0), Variant(false), "integer:0", 0},
        WriteCase{"NumericText", "Active", Variant("-1"), Variant(true), "integer:-1", 0},
        WriteCase{"NotAYesNo", "Active", Variant("maybe"), Variant(), "", err::kTypeMismatch},
        WriteCase{"EmptyIsNoYesNo", "Active", Variant(""), Variant(), "", err::kTypeMismatch},
        WriteCase{"NullYesNo", "Active", Variant(), Variant(), "null:", 0},
        WriteCase{"LongFromText", "Visits", Variant("12"), Variant(12), "integer:12", 0},
        WriteCase{"LongFromDouble", "Visits", Variant(2.5), Variant(2), "integer:2", 0},
        WriteCase{"LongFromBoolean", "Visits", Variant(true), Variant(-1), "integer:-1", 0},
        WriteCase{"LongOverflow", "Visits", Variant(3e10), Variant(), "", err::kOverflow},
        WriteCase{"NotALong", "Visits", Variant("x"), Variant(), "", err::kTypeMismatch},
        WriteCase{"DoubleFromText", "Score", Variant("0.125"), Variant(0.125), "real:0.125", 0},
        WriteCase{"DoubleFromLong", "Score", Variant(3), Variant(3.0), "real:3.0", 0},
        // All 17 significant digits survive: a double is stored as it is, not as text.
        WriteCase{"DoubleExactly", "Score", Variant(0.1 + 0.2), Variant(0.1 + 0.2), "real:0.3", 0},
        WriteCase{"NotADouble", "Score", Variant("1,5"), Variant(), "", err::kTypeMismatch},
        WriteCase{"DateFromText", "Born", Variant("2024-02-29 10:11:12"),
                  Variant(DateTime{2024, 2, 29, 10, 11, 12}), "text:2024-02-29 10:11:12", 0},
        WriteCase{"DateFromDate", "Born", Variant(DateTime{2001, 1, 2, 0, 0, 0}),
                  Variant(DateTime{2001, 1, 2, 0, 0, 0}), "text:2001-01-02 00:00:00", 0},
        WriteCase{"NoSuchDate", "Born", Variant("2023-02-29"), Variant(), "", err::kTypeMismatch},
        WriteCase{"NumberIsNoDate", "Born", Variant(5), Variant(), "", err::kTypeMismatch},
        WriteCase{"TextFromNumber", "Note", Variant(42), Variant("42"), "text:42", 0},
        WriteCase{"TextFromBoolean", "Note", Variant(true), Variant("True"), "text:True", 0},
        WriteCase{"EmptyText", "Note", Variant(""), Variant(""), "text:", 0},
        WriteCase{"TextWithQuotes", "Note", Variant("it's \"x\"; --"), Variant("it's \"x\"; --"),
                  "text:it's \"x\"; --", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown name raises the same error on each of the three paths: the current row, a row by
// position and a write.
TEST_F(PeopleTest, UnknownFieldRaises3265) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  EXPECT_EQ(ErrorOf([&] { (void)cursor.Field("Nope"); }), err::kItemNotFound);
  EXPECT_EQ(ErrorOf([&] { (void)cursor.ValueAt(0, "Nope"); }), err::kItemNotFound);
  // Puts the cursor in edit mode first, so the name is the only thing wrong with the SetField
  // call.
  cursor.Edit();
  EXPECT_EQ(ErrorOf([&] { cursor.SetField("Nope", 1); }), err::kItemNotFound);
}

// The names come in the order of the table's definition and in its spelling, so callers can rely
// on both when they lay out columns.
TEST_F(PeopleTest, FieldNamesFollowTheColumns) {
  EXPECT_EQ(Open(RecordsetType::Dynaset).FieldNames(),
            (std::vector<std::string>{"ID", "Name", "Active", "Born", "Score", "Visits", "Note"}));
}

}  // namespace
}  // namespace quorrel::test
