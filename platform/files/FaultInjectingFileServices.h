#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/Error.h"
#include "platform/files/FileServices.h"

namespace platform {

// The operations of FileServices, for naming them to FaultInjectingFileServices.
enum class FileOperation {
  kCurDir,
  kChDrive,
  kChDir,
  kFileLen,
  kFileLenWithJournals,
  kFileCopy,
  kRename,
  kKill,
  kExists,
  kStatus,
  kDiskSpaceFree,  // both forms, with and without a path
  kHostPath,
  kDrivePath,
};

// File services that pass every call on to other services, except the calls they are told to
// fail: the seam through which tests make the disk full, a file unreadable or the free-space
// routine unreachable without touching the disk. A failing call raises its error before the
// wrapped services see it, so nothing changes on disk.
//
//   FaultInjectingFileServices faults(drive.Services());
//   ScopedFileServices use(faults);
//   faults.FailCall(FileOperation::kFileCopy, 2, ENOSPC);  // the second copy from now: 61
//
// Counting starts when a fault is set: the nth call of the operation after that fails, once.
class FaultInjectingFileServices : public FileServices {
 public:
  explicit FaultInjectingFileServices(FileServices& inner) : inner_(inner) {}

  // The `nth` call (1 for the next one) of `operation` from now raises `error`.
  void FailCall(FileOperation operation, int nth, Error error);
  // The `nth` call of `operation` from now raises the error that the host's `errnum` maps to,
  // naming the call's first path argument: as the real services map it, AccessErrorFromErrno
  // for the operations on files (FileLen, FileLenWithJournals, FileCopy, Rename, Kill, Exists,
  // Status), ErrorFromErrno for the others.
  void FailCall(FileOperation operation, int nth, int errnum);
  // Every call of `operation` from now raises `error`, or the error for `errnum`.
  void FailEveryCall(FileOperation operation, Error error);
  void FailEveryCall(FileOperation operation, int errnum);
  // DiskSpaceFree, in both forms, answers `bytes` without asking the wrapped services (unless
  // a fault set for it fails the call first).
  void SetDiskSpaceFree(std::int32_t bytes) { diskSpaceFree_ = bytes; }
  // Removes every fault and the fixed free space.
  void Clear();

  // How many calls of `operation` reached this object, failed or not.
  int Calls(FileOperation operation) const;

  std::string CurDir() override;
  void ChDrive(std::string_view spec) override;
  void ChDir(std::string_view path) override;
  std::int32_t FileLen(std::string_view path) override;
  std::int32_t FileLenWithJournals(std::string_view path) override;
  void FileCopy(std::string_view source, std::string_view destination) override;
  void Rename(std::string_view oldPath, std::string_view newPath) override;
  void Kill(std::string_view path) override;
  bool Exists(std::string_view path) override;
  FileStatus Status(std::string_view path) override;
  // Each path counts as a call of Status, and may fail as one.
  std::vector<FileStatus> Statuses(std::span<const std::string> paths) override;
  std::int32_t DiskSpaceFree() override;
  std::int32_t DiskSpaceFree(std::string_view path) override;
  std::filesystem::path HostPath(std::string_view drivePath) override;
  std::string DrivePath(const std::filesystem::path& hostPath) override;

 private:
  struct Fault {
    FileOperation operation;
    // Calls still to pass before the failing one; ignored when `every`.
    int remaining;
    bool every;
    std::variant<Error, int> failure;
  };

  void AddFault(FileOperation operation, int nth, bool every, std::variant<Error, int> failure);
  // Counts the call and raises the fault that falls on it, if any; `path` names the call in
  // an error built from an errno.
  void Enter(FileOperation operation, std::string_view path);

  FileServices& inner_;
  std::vector<Fault> faults_;
  std::map<FileOperation, int> calls_;
  std::optional<std::int32_t> diskSpaceFree_;
};

}  // namespace platform
