#pragma once

#include <cstdint>
#include <string>

namespace quorrel {

// Where the maintenance run is when an error arises.
enum class RunPhase {
  BeforeRows,  // from the start of the run to the confirmation
  Row,         // a row's work, from the include test to the last deletion
  Advancing,   // moving on to the next row
  Finishing,   // the end-of-run sequence
};

// Where the run goes on after an error has been handled.
enum class Continuation {
  NextAction,  // the action after the one that failed
  NextFile,    // leave the current file, go on with the next row
  FinishRun,   // the end-of-run sequence
  EndRun,      // return at once
};

// The run's error policy as data. What an error produces (log row, messages) depends on its
// number alone; where the run goes on depends on the number and the phase.
class RunErrorPolicy {
 public:
  enum class RowFileName { None, ListedName, NoDataFile };  // None: no row is written
  enum class Reason { Description, NotEnoughDiskSpace };
  enum class Messages { None, WhileStep, NotEnoughDiskSpace, WhileStepThenDescription };

  struct Rule {
    RowFileName fileName;
    Reason reason;
    Messages messages;
  };

  static constexpr std::int32_t kNotEnoughDiskSpace = 50001;
  // The run's own numbers for the checks that keep a file's copies: the listed name does not
  // hold a sound database before a copy would be deleted; the backup copy is kept because
  // the repair could not read everything of a damaged file.
  static constexpr std::int32_t kListedNameNotVerified = 50002;
  static constexpr std::int32_t kBackupKept = 50003;

  static Rule RuleFor(std::int32_t number);
  static Continuation ContinuationFor(std::int32_t number, RunPhase phase);

  // The texts the policy writes.
  static std::string RowAction(const std::string& stepText, const std::string& reason);
  static std::string WhileStepMessage(const std::string& description, const std::string& stepText);
  static std::string SummaryMessage(std::int16_t errorCount);
};

}  // namespace quorrel
