#pragma once

#include <functional>
#include <string>

namespace quorrel {

// The error handling of the program's procedures that read or write the control database:
// `body` runs; an error it raises is shown as "Error:" followed at once by its description
// (style 48, the procedure's own title), and the remaining steps of the body are skipped.
// Then `exitSteps` run, whether or not the body failed. An error raised by the exit steps is
// reported once more in the same form and the exit steps are not run again, so the
// procedure always returns normally. Errors other than platform::Error are not caught: they
// are faults, not the platform's current error.
void RunReportingErrors(const std::string& title, const std::function<void()>& body,
                        const std::function<void()>& exitSteps = {});

// "Error:" followed at once by the description, style 48, the given title.
void ReportError(const std::string& title, const std::string& description);

}  // namespace quorrel
