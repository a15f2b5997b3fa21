#include "run/RunErrorPolicy.h"

#include <array>

#include "platform/core/ErrorNumber.h"

namespace quorrel {
namespace {

// The numbers the policy tells apart, as kinds.
enum class ErrorKind { FileNotFound, Expected, Unexpected };

ErrorKind KindOf(std::int32_t number) {
  switch (number) {
    case platform::err::kFileNotFound:
      return ErrorKind::FileNotFound;
    case platform::err::kPathFileAccess:
    case platform::err::kCouldNotFindFile:
    case platform::err::kOpenedExclusively:
    case RunErrorPolicy::kNotEnoughDiskSpace:
    case RunErrorPolicy::kListedNameNotVerified:
    case RunErrorPolicy::kBackupKept:
      return ErrorKind::Expected;
    default:
      return ErrorKind::Unexpected;
  }
}

using C = Continuation;

// Rows: the phase in which the error arose; columns: 53, the expected errors (75, 3024,
// 3356, 50001 and the copy-keeping 50002 and 50003), any other. A missing file never stops
// anything: the run goes on with the next action. An expected error leaves the file under work
// (before the first row there is none, and while advancing the advance itself cannot be retried, so
// the run finishes). Anything else ends the run through the end-of-run sequence, and an error in
// that sequence ends the run at once, so the sequence never runs twice.
constexpr std::array<std::array<Continuation, 3>, 4> kContinuations = {{
    /* BeforeRows */ {C::NextAction, C::FinishRun, C::FinishRun},
    /* Row        */ {C::NextAction, C::NextFile, C::FinishRun},
    /* Advancing  */ {C::NextAction, C::FinishRun, C::FinishRun},
    /* Finishing  */ {C::NextAction, C::EndRun, C::EndRun},
}};

}  // namespace

RunErrorPolicy::Rule RunErrorPolicy::RuleFor(std::int32_t number) {
  using F = RowFileName;
  using M = Messages;
  struct NumberedRule {
    std::int32_t number;
    Rule rule;
  };
  // What each error produces: the error row's file name and reason, and the messages shown
  // after the row is written. A missing file is counted only.
  // The file's copies are kept in both of the run's own cases: an unverified listed name is
  // shown at once, a backup kept after a repair that could not read everything is counted
  // and logged, and the summary tells of it.
  static constexpr std::array<NumberedRule, 7> kRules = {{
      {platform::err::kFileNotFound, {F::None, Reason::Description, M::None}},
      {platform::err::kPathFileAccess, {F::ListedName, Reason::Description, M::WhileStep}},
      {platform::err::kCouldNotFindFile, {F::ListedName, Reason::Description, M::WhileStep}},
      {platform::err::kOpenedExclusively, {F::ListedName, Reason::Description, M::None}},
      {kNotEnoughDiskSpace, {F::ListedName, Reason::NotEnoughDiskSpace, M::NotEnoughDiskSpace}},
      {kListedNameNotVerified, {F::ListedName, Reason::Description, M::WhileStep}},
      {kBackupKept, {F::ListedName, Reason::Description, M::None}},
  }};
  static constexpr Rule kUnexpected = {F::NoDataFile, Reason::Description,
                                       M::WhileStepThenDescription};
  for (const NumberedRule& entry : kRules) {
    if (entry.number == number)
      return entry.rule;
  }
  return kUnexpected;
}

Continuation RunErrorPolicy::ContinuationFor(std::int32_t number, RunPhase phase) {
  return kContinuations[static_cast<std::size_t>(phase)][static_cast<std::size_t>(KindOf(number))];
}

std::string RunErrorPolicy::RowAction(const std::string& stepText, const std::string& reason) {
  return stepText + " ERROR: " + reason;
}

std::string RunErrorPolicy::WhileStepMessage(const std::string& description,
                                             const std::string& stepText) {
  return "Error:" + description + "While " + stepText;
}

std::string RunErrorPolicy::SummaryMessage(std::int16_t errorCount) {
  return "There were " + std::to_string(errorCount) + " error(s) click next to view the log file ?";
}

}  // namespace quorrel
