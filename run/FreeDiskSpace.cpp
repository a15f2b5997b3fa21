#include "run/FreeDiskSpace.h"

#include <functional>
#include <optional>

#include "platform/core/Error.h"
#include "platform/files/FileServices.h"
#include "platform/toolkit/MessageBox.h"
#include "run/MessageText.h"
#include "run/TextFunctions.h"

namespace quorrel {
namespace {

constexpr std::int16_t kDiskSpaceErrorText = 600;  // "Error determining disk space free for drive "

// Placed between the error's description and the string-table text, so that the two read as
// two lines rather than one run-on sentence.
const std::string kDescriptionSeparator = "\n";

constexpr std::int32_t kUnknown = -1;

}  // namespace

std::int32_t GetFreeDiskSpace(std::string path) {
  platform::FileServices& files = platform::Files();
  // Every step runs with errors ignored: a failing step leaves its error as the current
  // error and the next step runs. The current error is cleared before returning.
  std::optional<platform::Error> currentError;
  const auto step = [&currentError](const std::function<void()>& action) {
    try {
      action();
    } catch (const platform::Error& error) {
      currentError = error;
    }
  };

  std::string rememberedDrive;
  std::string driveSpec;
  std::string driveNow;
  step([&] { rememberedDrive = Left(files.CurDir(), 2); });
  step([&] {
    driveSpec = (path.find(':') != std::string::npos && Len(path) < 3) ? path : Left(path, 1) + ":";
  });
  step([&] { files.ChDrive(driveSpec); });
  step([&] { driveNow = Left(files.CurDir(), 2); });

  std::int32_t result = kUnknown;
  if (!currentError && UpperCase(driveNow) == UpperCase(driveSpec)) {
    // The filesystem that holds the path's own folder: a drive can span several.
    step([&] { result = files.DiskSpaceFree(path); });
  }
  if (result == kUnknown) {
    step([&] {
      const std::string description = currentError ? currentError->Description() : "";
      platform::MsgBox(description + kDescriptionSeparator +
                           LoadMessageText(kDiskSpaceErrorText, {}) + driveSpec,
                       platform::msgbox::kExclamation, "Get Free Disk Space");
    });
  }
  step([&] { files.ChDrive(rememberedDrive); });
  return result;
}

}  // namespace quorrel
