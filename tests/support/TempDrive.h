#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/DriveMap.h"
#include "platform/files/FileServices.h"
#include "platform/files/PosixFileServices.h"

namespace quorrel::test {

// A fresh temporary host directory mapped as a drive, for the life of the object:
//
//   TempDrive drive;                        // "Q:\" is a new empty directory
//   drive.WriteFile("data\\a.mdb", "...");  // creates Q:\data\a.mdb (and Q:\data)
//   platform::Files().FileLen(drive.Path("data\\a.mdb"));
//
// The drive map holds the drive and the default "Z:" for "/". Services over that map are the
// process's file services (ScopedFileServices) while the object lives, with the temporary
// drive current. The directory and everything in it are removed at the end, also entries
// that a test made read-only. Names inside the drive use "\" or "/".
class TempDrive {
 public:
  explicit TempDrive(char letter = 'Q');
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  char Letter() const { return letter_; }
  // The drive's host directory.
  const std::filesystem::path& Root() const { return root_; }
  // "Q:\" followed by `name`, separators as given.
  std::string Path(std::string_view name = {}) const;
  // The host path of `name` inside the drive, exactly as written (no case matching).
  std::filesystem::path HostPath(std::string_view name) const;

  // Writes `contents` to `name` inside the drive, replacing it; creates missing directories.
  void WriteFile(std::string_view name, std::string_view contents) const;
  // The contents of `name` inside the drive; empty when it cannot be read.
  std::string ReadFile(std::string_view name) const;
  void MakeDirectory(std::string_view name) const;

  const platform::DriveMap& Drives() const { return services_->Drives(); }
  platform::PosixFileServices& Services() { return *services_; }

 private:
  char letter_;
  std::filesystem::path root_;
  std::unique_ptr<platform::PosixFileServices> services_;
  std::unique_ptr<platform::ScopedFileServices> installed_;
};

}  // namespace quorrel::test
