/*
 * Keeps one process-wide hook behind a mutex and asks it about host calls. Scopes swap their hook
 * in and the former one back through Exchange, while CheckHostCall takes a shared copy under the
 * lock and runs it after unlocking.
 */
#include "platform/files/HostFaults.h"

#include <memory>
#include <mutex>
#include <utility>

namespace platform::host {
namespace {

std::mutex hookMutex;
std::shared_ptr<const HostFaultHook> installedHook;

std::shared_ptr<const HostFaultHook> Exchange(std::shared_ptr<const HostFaultHook> hook) {
  const std::lock_guard<std::mutex> guard(hookMutex);
  return std::exchange(installedHook, std::move(hook));
}

}  // namespace

int CheckHostCall(HostCall kind, const std::filesystem::path& path) {
  std::shared_ptr<const HostFaultHook> hook;
  {
    const std::lock_guard<std::mutex> guard(hookMutex);
    // The copy keeps the hook alive while it runs, even if another thread replaces it meanwhile.
    hook = installedHook;
  }
  // An installed but empty function counts as no hook; calling it would throw
  // std::bad_function_call.
  if (!hook || !*hook) {
    return 0;
  }
  return (*hook)(kind, path);
}

const char* HostCallName(HostCall kind) {
  switch (kind) {
    case HostCall::kCreate:
      return "create";
    case HostCall::kCopyChunk:
      return "copy-chunk";
    case HostCall::kSyncFile:
      return "sync-file";
    case HostCall::kSyncDirectory:
      return "sync-directory";
    case HostCall::kRename:
      return "rename";
    case HostCall::kUnlink:
      return "unlink";
    case HostCall::kTruncate:
      return "truncate";
    case HostCall::kWriteInPlace:
      return "write-in-place";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

ScopedHostFaults::ScopedHostFaults(HostFaultHook hook)
    : previous_(Exchange(std::make_shared<const HostFaultHook>(std::move(hook)))) {}

ScopedHostFaults::~ScopedHostFaults() {
  Exchange(std::move(previous_));
}

}  // namespace platform::host
