#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/DatabaseEngine.h"
#include "platform/files/FileServices.h"
#include "platform/files/PosixFileServices.h"

namespace quorrel::bench {

// A fresh temporary directory mapped as drive B:, with a workgroup file and an engine for it
// (logged on), installed as the process's file services and engine for the object's life.
// The directory goes with the object.
class BenchDrive {
 public:
  BenchDrive();
  ~BenchDrive();
  BenchDrive(const BenchDrive&) = delete;
  BenchDrive& operator=(const BenchDrive&) = delete;

  std::filesystem::path Host(const std::string& name) const { return root_ / name; }
  platform::DatabaseEngine& Engine() { return engine_; }

  // Creates B:\Files.mdb with the program's schema and `rows` listed files.
  void MakeControlDatabase(int rows) const;

 private:
  std::filesystem::path root_;
  std::unique_ptr<platform::PosixFileServices> services_;
  std::unique_ptr<platform::ScopedFileServices> installedServices_;
  platform::DatabaseEngine engine_;
  std::unique_ptr<platform::ScopedDatabaseEngine> installedEngine_;
};

}  // namespace quorrel::bench
