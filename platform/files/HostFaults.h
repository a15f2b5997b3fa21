#pragma once

#include <filesystem>
#include <functional>
#include <memory>

// The one seam between the file services (and the engine's new files) and the host's mutating
// calls. Each such call asks the installed hook first, immediately before it is made; the hook
// answers 0 to let the call go on or an errno to make it fail as if the host had refused it, and
// may also end the process there (a crash point). Reads, stats and directory listings do not
// pass through it.
namespace platform::host {

// The kinds of mutating host call.
enum class HostCall {
  kCreate,         // a new file: a copy's temporary, an engine's new database file
  kCopyChunk,      // the next stretch of a copy into the file named (also before its end)
  kSyncFile,       // fsync (or fdatasync) of the file named
  kSyncDirectory,  // fsync of the directory named
  kRename,         // a rename to the name given (the path is the old name)
  kUnlink,         // removal of the file named
  kTruncate,       // ftruncate of the file named
  kWriteInPlace,   // a write over bytes the file named already has (not a new file's)
};

// Answers 0 for "go on" or the errno with which the call is to fail.
using HostFaultHook = std::function<int(HostCall kind, const std::filesystem::path& path)>;

// Asks the installed hook about a call of `kind` on `path`: 0 without a hook. Safe to call
// from any thread; the hook itself runs outside every lock of this module, so it may block,
// install another hook, or raise a signal.
int CheckHostCall(HostCall kind, const std::filesystem::path& path);

// The name of a kind, for test output ("rename", "sync-directory", ...).
const char* HostCallName(HostCall kind);

// Installs `hook` as the process's hook for the life of this object, then puts back the one
// it replaced. Scopes nest; each must end in the reverse order of its start.
class ScopedHostFaults {
 public:
  explicit ScopedHostFaults(HostFaultHook hook);
  ~ScopedHostFaults();
  ScopedHostFaults(const ScopedHostFaults&) = delete;
  ScopedHostFaults& operator=(const ScopedHostFaults&) = delete;

 private:
  std::shared_ptr<const HostFaultHook> previous_;
};

}  // namespace platform::host
