/*
 * Wraps other file services and makes chosen calls fail. Each override first goes through Enter,
 * which counts the call and throws if a fault falls on it; only a call that gets past Enter is
 * forwarded, so a failed one never reaches the wrapped services. Faults wait in one list in the
 * order they were set: one-shot faults leave it when their call comes, the others stay until
 * Clear.
 */
#include "platform/files/FaultInjectingFileServices.h"

#include <utility>

#include "platform/core/ErrorNumber.h"
#include "platform/files/ErrorFromErrno.h"

namespace platform {

void FaultInjectingFileServices::AddFault(FileOperation operation, int nth, bool every,
                                          std::variant<Error, int> failure) {
  // With `every` set, nth is not checked: FailEveryCall passes 0, and the resulting remaining of
  // -1 is never read.
  if (!every && nth < 1) {
    throw Error(err::kInvalidProcedureCall,
                "Invalid procedure call or argument: a fault falls on call 1 or later");
  }
  // Turns the 1-based nth into calls still to let pass: nth 2 is stored as 1, the next call finds
  // 1 and lowers it to 0, and the call after that finds 0 and fails.
  faults_.push_back(Fault{operation, nth - 1, every, std::move(failure)});
}

void FaultInjectingFileServices::FailCall(FileOperation operation, int nth, Error error) {
  AddFault(operation, nth, false, std::move(error));
}

void FaultInjectingFileServices::FailCall(FileOperation operation, int nth, int errnum) {
  AddFault(operation, nth, false, errnum);
}

void FaultInjectingFileServices::FailEveryCall(FileOperation operation, Error error) {
  AddFault(operation, 0, true, std::move(error));
}

void FaultInjectingFileServices::FailEveryCall(FileOperation operation, int errnum) {
  AddFault(operation, 0, true, errnum);
}

// The call counts are kept, so Calls goes on from its old total after a Clear.
void FaultInjectingFileServices::Clear() {
  faults_.clear();
  diskSpaceFree_.reset();
}

int FaultInjectingFileServices::Calls(FileOperation operation) const {
  // Looked up with find because operator[] would insert an entry, which a const method cannot do;
  // an operation not called yet answers 0.
  const auto found = calls_.find(operation);
  return found == calls_.end() ? 0 : found->second;
}

void FaultInjectingFileServices::Enter(FileOperation operation, std::string_view path) {
  ++calls_[operation];
  // Every fault of the operation counts this call, also when an earlier one fires on it.
  std::optional<std::variant<Error, int>> fired;
  // The first matching fault in the list decides the error. Two faults set for the next call are
  // both used up by it: the earlier one is raised, the later one is erased unraised.
  for (auto fault = faults_.begin(); fault != faults_.end();) {
    if (fault->operation != operation) {
      ++fault;
      continue;
    }
    if (fault->every) {
      if (!fired) {
        // Copied, not moved, because this fault stays in the list and must raise the same failure
        // again.
        fired = fault->failure;
      }
      ++fault;
    } else if (fault->remaining-- == 0) {
      if (!fired) {
        fired = std::move(fault->failure);
      }
      // erase returns the element after the removed one, so the iterator must not be advanced as
      // well.
      fault = faults_.erase(fault);
    } else {
      ++fault;
    }
  }
  // Raised only after the loop, so that every counter of the operation has moved on before the
  // throw.
  if (!fired) {
    return;
  }
  if (const Error* error = std::get_if<Error>(&*fired)) {
    throw *error;
  }
  // The errno becomes an error only now, because the path it is to name is known only at the call.
  const int errnum = std::get<int>(*fired);
  switch (operation) {
    case FileOperation::kFileLen:
    case FileOperation::kFileLenWithJournals:
    case FileOperation::kFileCopy:
    case FileOperation::kRename:
    case FileOperation::kKill:
    case FileOperation::kExists:
    case FileOperation::kStatus:
      throw AccessErrorFromErrno(errnum, path);
    default:
      throw ErrorFromErrno(errnum, path);
  }
}

std::string FaultInjectingFileServices::CurDir() {
  // The empty path keeps the path part out of a description built from an errno.
  Enter(FileOperation::kCurDir, "");
  return inner_.CurDir();
}

void FaultInjectingFileServices::ChDrive(std::string_view spec) {
  Enter(FileOperation::kChDrive, spec);
  inner_.ChDrive(spec);
}

void FaultInjectingFileServices::ChDir(std::string_view path) {
  Enter(FileOperation::kChDir, path);
  inner_.ChDir(path);
}

std::int32_t FaultInjectingFileServices::FileLen(std::string_view path) {
  Enter(FileOperation::kFileLen, path);
  return inner_.FileLen(path);
}

std::int32_t FaultInjectingFileServices::FileLenWithJournals(std::string_view path) {
  Enter(FileOperation::kFileLenWithJournals, path);
  return inner_.FileLenWithJournals(path);
}

void FaultInjectingFileServices::FileCopy(std::string_view source, std::string_view destination) {
  Enter(FileOperation::kFileCopy, source);
  inner_.FileCopy(source, destination);
}

void FaultInjectingFileServices::Rename(std::string_view oldPath, std::string_view newPath) {
  Enter(FileOperation::kRename, oldPath);
  inner_.Rename(oldPath, newPath);
}

void FaultInjectingFileServices::Kill(std::string_view path) {
  Enter(FileOperation::kKill, path);
  inner_.Kill(path);
}

bool FaultInjectingFileServices::Exists(std::string_view path) {
  Enter(FileOperation::kExists, path);
  return inner_.Exists(path);
}

FileStatus FaultInjectingFileServices::Status(std::string_view path) {
  Enter(FileOperation::kStatus, path);
  return inner_.Status(path);
}

std::vector<FileStatus> FaultInjectingFileServices::Statuses(std::span<const std::string> paths) {
  // All paths are entered before the wrapped services are asked: a fault on the third of five
  // throws with three calls counted and no status looked up.
  for (const std::string& path : paths) {
    Enter(FileOperation::kStatus, path);
  }
  return inner_.Statuses(paths);
}

std::int32_t FaultInjectingFileServices::DiskSpaceFree() {
  Enter(FileOperation::kDiskSpaceFree, "");
  // Tested after Enter, so a call answered with the fixed amount is still counted and can still
  // fail.
  if (diskSpaceFree_) {
    return *diskSpaceFree_;
  }
  return inner_.DiskSpaceFree();
}

std::int32_t FaultInjectingFileServices::DiskSpaceFree(std::string_view path) {
  Enter(FileOperation::kDiskSpaceFree, path);
  if (diskSpaceFree_) {
    return *diskSpaceFree_;
  }
  return inner_.DiskSpaceFree(path);
}

std::filesystem::path FaultInjectingFileServices::HostPath(std::string_view drivePath) {
  Enter(FileOperation::kHostPath, drivePath);
  return inner_.HostPath(drivePath);
}

std::string FaultInjectingFileServices::DrivePath(const std::filesystem::path& hostPath) {
  // An error built from an errno names the host path here, as there is no drive form yet.
  Enter(FileOperation::kDrivePath, hostPath.string());
  return inner_.DrivePath(hostPath);
}

}  // namespace platform
