// Moves, EOF/BOF and deletions of a cursor, as scripts of steps over the three people
// (Ann, Bob, Cid), each step followed by the state it must leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/ErrorNumber.h"
#include "tests/platform/engine/cursor/EngineTestSupport.h"

namespace quorrel::test {
namespace {

using platform::Recordset;
using platform::RecordsetType;

// Open does nothing when it is applied; it lets a script state what the cursor shows right after
// opening.
enum class Step { Open, First, Last, Next, Previous, Delete };

struct Expect {
  Step step;
  // The current row's name; "EOF", "BOF" or "BOF+EOF" at either end; "none" on the hole a
  // deletion left; "3021" when the step itself must raise that error.
  std::string state;
};

struct MoveCase {
  const char* name;
  const char* source;
  std::vector<Expect> script;
};

// Both ends are tested together first, since a cursor without rows is at BOF and EOF at once and
// would otherwise be reported as EOF alone. The field is read only when neither end applies, and
// there kNoCurrentRecord can only mean the hole of a deleted row.
std::string State(const Recordset& cursor) {
  if (cursor.Bof() && cursor.Eof())
    return "BOF+EOF";
  if (cursor.Eof())
    return "EOF";
  if (cursor.Bof())
    return "BOF";
  const int error = ErrorOf([&] { (void)cursor.Field("Name"); });
  if (error == platform::err::kNoCurrentRecord)
    return "none";
  // An unexpected error becomes part of the text, so that the failed comparison shows its number.
  if (error != 0)
    return "error " + std::to_string(error);
  return cursor.Field("Name").ToText();
}

void Apply(Recordset& cursor, Step step) {
  switch (step) {
    case Step::Open:
      break;
    case Step::First:
      cursor.MoveFirst();
      break;
    case Step::Last:
      cursor.MoveLast();
      break;
    case Step::Next:
      cursor.MoveNext();
      break;
    case Step::Previous:
      cursor.MovePrevious();
      break;
    case Step::Delete:
      cursor.Delete();
      break;
  }
}

// A cursor opens on the first row, so a script that starts with Next expects Bob. The first step
// beyond a row at either end is allowed and gives EOF or BOF; a further step the same way raises
// 3021. A deletion keeps the cursor's place: after Bob is deleted, Next gives Cid and Previous
// gives Ann. Once all rows are deleted, the cursor reports both ends, just as an empty table does.
const MoveCase kMoveCases[] = {
    {"ForwardToEof",
     "People",
     {{Step::Open, "Ann"},
      {Step::Next, "Bob"},
      {Step::Next, "Cid"},
      {Step::Next, "EOF"},
      {Step::Next, "3021"}}},
    {"BackwardToBof",
     "People",
     {{Step::Last, "Cid"},
      {Step::Previous, "Bob"},
      {Step::Previous, "Ann"},
      {Step::Previous, "BOF"},
      {Step::Previous, "3021"}}},
    {"BackFromEof", "People", {{Step::Last, "Cid"}, {Step::Next, "EOF"}, {Step::Previous, "Cid"}}},
    {"ForwardFromBof", "People", {{Step::Previous, "BOF"}, {Step::Next, "Ann"}}},
    {"EmptyIsBothEnds",
     "Empty",
     {{Step::Open, "BOF+EOF"},
      {Step::Next, "3021"},
      {Step::Previous, "3021"},
      {Step::First, "3021"},
      {Step::Last, "3021"}}},
    {"DeleteLeavesNoCurrentRowThenNextReachesFollowing",
     "People",
     {{Step::Next, "Bob"}, {Step::Delete, "none"}, {Step::Next, "Cid"}}},
    {"DeleteThenPreviousReachesPreceding",
     "People",
     {{Step::Next, "Bob"}, {Step::Delete, "none"}, {Step::Previous, "Ann"}}},
    {"DeleteLastThenNextGivesEof",
     "People",
     {{Step::Last, "Cid"}, {Step::Delete, "none"}, {Step::Next, "EOF"}, {Step::Previous, "Bob"}}},
    {"DeleteFirstThenPreviousGivesBof",
     "People",
     {{Step::Delete, "none"}, {Step::Previous, "BOF"}, {Step::Next, "Bob"}}},
    {"DeleteEveryRowAsClearingTheLogDoes",
     "People",
     {{Step::Delete, "none"},
      {Step::Next, "Bob"},
      {Step::Delete, "none"},
      {Step::Next, "Cid"},
      {Step::Delete, "none"},
      {Step::Next, "BOF+EOF"},
      {Step::First, "3021"}}},
    {"MovesSkipHoles",
     "People",
     {{Step::Next, "Bob"},
      {Step::Delete, "none"},
      {Step::First, "Ann"},
      {Step::Next, "Cid"},
      {Step::Previous, "Ann"}}},
    {"FirstAndLastSkipHoles",
     "People",
     {{Step::Delete, "none"},
      {Step::Last, "Cid"},
      {Step::Delete, "none"},
      {Step::First, "Bob"},
      {Step::Last, "Bob"}}},
    {"DeleteOnTheHoleRaises3021", "People", {{Step::Delete, "none"}, {Step::Delete, "3021"}}},
};

class CursorMoves : public PeopleTest,
                    public ::testing::WithParamInterface<std::tuple<MoveCase, RecordsetType>> {};

TEST_P(CursorMoves, FollowsTheScript) {
  const auto& [moveCase, type] = GetParam();
  // One cursor serves the whole script, so a step starts from the state that the step before it
  // left.
  Recordset cursor = Open(type, moveCase.source);
  for (std::size_t i = 0; i < moveCase.script.size(); ++i) {
    const Expect& expect = moveCase.script[i];
    // All steps run through the same few lines, so a failure message needs the index to tell which
    // one failed.
    SCOPED_TRACE("step " + std::to_string(i));
    const int error = ErrorOf([&] { Apply(cursor, expect.step); });
    // For a step that must raise, only the error is compared. The script may go on afterwards, as
    // the one for the empty table does with four refusals in a row.
    if (expect.state == "3021") {
      EXPECT_EQ(error, platform::err::kNoCurrentRecord);
    } else {
      // Stops the test at an unexpected error: the cursor would no longer be where the script
      // assumes, and later steps would only report the consequences.
      ASSERT_EQ(error, 0);
      EXPECT_EQ(State(cursor), expect.state);
    }
  }
}

// Deletions are tried on the updatable types; a snapshot refuses them (tested elsewhere), so
// only the scripts without a deletion run on it.
std::vector<std::tuple<MoveCase, RecordsetType>> MoveParameters() {
  std::vector<std::tuple<MoveCase, RecordsetType>> parameters;
  // The five scripts without a deletion run on three types and the eight with one on two, which
  // gives 31 tests.
  for (const MoveCase& moveCase : kMoveCases) {
    bool deletes = false;
    for (const Expect& expect : moveCase.script)
      deletes = deletes || expect.step == Step::Delete;
    parameters.emplace_back(moveCase, RecordsetType::Dynaset);
    parameters.emplace_back(moveCase, RecordsetType::Table);
    if (!deletes)
      parameters.emplace_back(moveCase, RecordsetType::Snapshot);
  }
  return parameters;
}

std::string TypeName(RecordsetType type) {
  switch (type) {
    case RecordsetType::Table:
      return "Table";
    case RecordsetType::Dynaset:
      return "Dynaset";
    case RecordsetType::Snapshot:
      return "Snapshot";
  }
  // Reached only by a value outside the three named types. As the switch has no default, a
  // compiler can warn when a type is added and not handled.
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Scripts, CursorMoves, ::testing::ValuesIn(MoveParameters()),
                         [](const auto& info) {
                           // The script's name alone would occur two or three times, so the type
                           // is added, as in ForwardToEof_Snapshot.
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  TypeName(std::get<1>(info.param));
                         });

TEST_F(PeopleTest, DeletedRowIsGoneFromTheTableAtOnceAndNotCounted) {
  Recordset cursor = Open(RecordsetType::Dynaset);
  cursor.MoveNext();
  cursor.Delete();
  // Read by SQL while the cursor still stands on the hole, so the deletion cannot be waiting for
  // the next move or for the cursor to close.
  EXPECT_EQ(SqlValue(Host(), "SELECT group_concat(Name) FROM People"), "Ann,Cid");
  // Bob's hole still holds the cursor's place but does not count as a record: 3 - 1 = 2.
  EXPECT_EQ(cursor.RecordCount(), 2);
}

TEST_F(PeopleTest, RecordCountIsKnownAtOpening) {
  // No move comes before the question, so the count must not depend on how far the cursor has
  // walked.
  EXPECT_EQ(Open(RecordsetType::Dynaset).RecordCount(), 3);
  EXPECT_EQ(Open(RecordsetType::Snapshot).RecordCount(), 3);
  EXPECT_EQ(Open(RecordsetType::Dynaset, "Empty").RecordCount(), 0);
}

}  // namespace
}  // namespace quorrel::test
