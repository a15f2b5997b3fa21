#pragma once

#include "platform/engine/SqliteStatement.h"

namespace platform {

// Resets a statement when the scope ends, however it ends, so that no statement is left
// stepping (and holding its read lock) after the call that stepped it.
class StepScope {
 public:
  explicit StepScope(SqliteStatement& statement) : statement_(statement) {}
  ~StepScope() { statement_.Reset(); }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;

 private:
  SqliteStatement& statement_;
};

}  // namespace platform
