#pragma once

#include <optional>
#include <string>

namespace platform {

// What shows the open-file dialog. The real one is a QFileDialog; tests install their own.
class FileDialogProvider {
 public:
  virtual ~FileDialogProvider() = default;
  // Asks for a file to open. `filter` is in the platform's form ("All Files(*.mdb)|*.mdb",
  // description and pattern pairs separated by "|"); `initialFileName` is a drive path (or
  // empty), the name offered; `initialDirectory` a drive path (or empty), the folder the
  // dialog opens in when it exists, else the folder of `initialFileName`. Returns the chosen
  // file as a drive path, or nullopt when the user cancelled. Throws platform::Error when the
  // dialog cannot be shown.
  virtual std::optional<std::string> ShowOpen(const std::string& title, const std::string& filter,
                                              const std::string& initialFileName,
                                              const std::string& initialDirectory) = 0;
};

// The provider in use: the innermost ScopedFileDialogProvider's, else the real dialog.
FileDialogProvider& CurrentFileDialogProvider();

// Installs a provider for the life of this object, then puts the previous one back.
class ScopedFileDialogProvider {
 public:
  explicit ScopedFileDialogProvider(FileDialogProvider& provider);
  ~ScopedFileDialogProvider();
  ScopedFileDialogProvider(const ScopedFileDialogProvider&) = delete;
  ScopedFileDialogProvider& operator=(const ScopedFileDialogProvider&) = delete;

 private:
  FileDialogProvider* previous_;
};

}  // namespace platform
