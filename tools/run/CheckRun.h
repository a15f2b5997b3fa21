#pragma once

#include <ostream>
#include <string>

namespace quorrel {

// quorrel-run --check: a report on every listed file, included or not, that changes nothing.
// The list is read and its connection released before any listed file is looked at (a
// listed file could be the control database itself, and this process must hold no lock of
// SQLite's on a file it reads by other means); every listed file is then looked at through
// platform::DatabaseInspection, which reads it and writes nothing beside it.
class CheckRun {
 public:
  CheckRun(std::ostream& out, bool json);

  // Returns the exit status: 0 when every included file exists and is sound, 1 otherwise,
  // 2 when the list cannot be read.
  int Execute(const std::string& controlDatabase);

 private:
  std::ostream& out_;
  bool json_;
};

}  // namespace quorrel
