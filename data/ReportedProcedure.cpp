/*
 * Turns platform errors into message boxes, so that procedures run through it return normally
 * after a failure.
 */
#include "data/ReportedProcedure.h"

#include "platform/core/Error.h"
#include "platform/toolkit/MessageBox.h"

namespace quorrel {

void ReportError(const std::string& title, const std::string& description) {
  platform::MsgBox("Error:" + description, platform::msgbox::kExclamation, title);
}

void RunReportingErrors(const std::string& title, const std::function<void()>& body,
                        const std::function<void()>& exitSteps) {
  try {
    body();
  } catch (const platform::Error& error) {
    ReportError(title, error.Description());
  }
  // Calling an empty std::function throws std::bad_function_call, which the handler below does not
  // catch, so omitted exit steps must return here.
  if (!exitSteps)
    return;
  try {
    exitSteps();
  } catch (const platform::Error& error) {
    ReportError(title, error.Description());
  }
}

}  // namespace quorrel
