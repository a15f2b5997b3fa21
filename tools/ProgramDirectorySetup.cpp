/*
 * Fills a program directory with its four files and later changes the password that two of them
 * share. Run() goes from the settings file to the workgroup file, the sample and the control
 * database, because later steps use what earlier ones made: the password, the drive map and the
 * sample's path. ChangePassword() needs the settings and workgroup files to exist, and ties their
 * two updates together by renaming the settings file from a callback passed to SetPassword().
 */
#include "tools/ProgramDirectorySetup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/files/Settings.h"
#include "tools/ControlDatabaseSchema.h"
#include "tools/MountTable.h"
#include "tools/NewFile.h"
#include "tools/SampleDatabase.h"
#include "tools/SettingsWriter.h"

namespace quorrel {
namespace {

namespace fs = std::filesystem;
using platform::Error;
namespace err = platform::err;

std::string Line(bool created, const char* name) {
  return std::string(created ? "Created " : "Kept the existing ") + name;
}

fs::path Existing(const fs::path& directory, const char* name) {
  const auto found = FindIgnoringCase(directory, name);
  if (!found) {
    throw Error(err::kFileNotFound, "File not found: " + (directory / name).string() +
                                        " (run quorrel-setup for the directory first)");
  }
  return *found;
}

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that cannot be opened leaves `in` failed and throws; an empty one sets the fail bit of
  // `text` only, so it comes back as an empty string.
  if (!in) {
    throw Error(err::kPathFileAccess,
                "Path/File access error: " + file.string() + " cannot be read");
  }
  return text.str();
}

// Puts `content` back as `file`, through a synced temporary file renamed over it.
void Restore(const fs::path& file, const std::string& content) {
  const fs::path temporary = file.string() + ".restore";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // This runs while another exception is being handled, so a failure here ends it quietly and the
  // caller rethrows the first error.
  if (fd < 0)
    return;
  const bool written =
      ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
      ::fsync(fd) == 0;
  ::close(fd);
  if (!written || std::rename(temporary.c_str(), file.c_str()) != 0)
    ::unlink(temporary.c_str());
}

}  // namespace

ProgramDirectorySetup::ProgramDirectorySetup(const fs::path& directory,
                                             platform::WorkgroupFile::HashCost cost)
    : directory_(fs::absolute(directory).lexically_normal()), cost_(cost) {
  // A trailing slash leaves an empty last component: /srv/app/ becomes /srv/app, while the root /
  // stays as it is.
  if (!directory_.has_filename() && directory_ != directory_.root_path()) {
    directory_ = directory_.parent_path();
  }
}

std::vector<std::string> ProgramDirectorySetup::Run() {
  std::error_code error;
  fs::create_directories(directory_, error);
  if (error) {
    throw Error(err::kPathNotFound,
                "Path not found: " + directory_.string() + ": " + error.message());
  }
  std::vector<std::string> report;

  report.push_back(Line(
      CreateIfMissing(directory_, kSettingsFile,
                      [](const fs::path& file) { WriteDefaultSettings(file, HostDriveMap()); }),
      kSettingsFile));
  const platform::Settings settings = platform::Settings::Load(directory_);
  // Checked before the workgroup file is made, so that kUser is not added with an empty password.
  if (settings.DefaultPassword().empty()) {
    throw Error(err::kInvalidProcedureCall, "The settings file in " + directory_.string() +
                                                " sets no [Engine] DefaultPassword.");
  }

  report.push_back(Line(CreateIfMissing(directory_, kWorkgroupFile,
                                        [&](const fs::path& file) {
                                          auto workgroup = platform::WorkgroupFile::Create(file);
                                          workgroup.AddUser(kUser, settings.DefaultPassword(),
                                                            cost_);
                                        }),
                        kWorkgroupFile));

  report.push_back(
      Line(CreateIfMissing(directory_, kSampleDatabase, CreateSampleDatabase), kSampleDatabase));

  // Looked up again because a kept sample may be spelt differently, such as SAMPLE.MDB, and the
  // list should name the entry on disk.
  const fs::path sample = FindIgnoringCase(directory_, kSampleDatabase).value_or(fs::path());
  const auto listedName = settings.Drives().ToDrivePath(sample);
  report.push_back(Line(CreateIfMissing(directory_, kControlDatabase,
                                        [&](const fs::path& file) {
                                          CreateControlDatabase(file);
                                          // Without a drive form for the sample, the control
                                          // database is still created, with no entry for it.
                                          if (listedName) {
                                            AddListedFile(file, *listedName, "Sample database",
                                                          "1.0", true);
                                          }
                                        }),
                        kControlDatabase));
  return report;
}

void ProgramDirectorySetup::ChangePassword(std::string_view password) {
  if (password.empty()) {
    throw Error(err::kInvalidProcedureCall, "The password must not be empty.");
  }
  const fs::path settingsFile = Existing(directory_, kSettingsFile);
  const fs::path workgroupFile = Existing(directory_, kWorkgroupFile);
  // Read before any change, since the handler below has no other copy of the old settings once the
  // rename is done.
  const std::string previous = ReadWhole(settingsFile);

  // The process id in the name, such as .Quorrel.ini.new-4711, keeps two runs apart. A leftover of
  // that name is removed first because WriteSettingsWithPassword() creates its file with O_EXCL.
  const fs::path next =
      directory_ / ("." + std::string(kSettingsFile) + ".new-" + std::to_string(::getpid()));
  ::unlink(next.c_str());
  bool replaced = false;
  try {
    WriteSettingsWithPassword(settingsFile, next, password);
    SyncPath(next);
    auto workgroup = platform::WorkgroupFile::Open(workgroupFile, true);
    workgroup.SetPassword(kUser, password, cost_, [&] {
      if (std::rename(next.c_str(), settingsFile.c_str()) != 0) {
        throw Error(err::kDeviceIO, "Device I/O error: cannot replace " + settingsFile.string() +
                                        ": " + std::strerror(errno));
      }
      // Set between the rename and the sync: if SyncPath() then throws, the handler must put the
      // old content back, not unlink a name that is gone.
      replaced = true;
      SyncPath(directory_);
    });
  } catch (...) {
    if (replaced) {
      Restore(settingsFile, previous);
    } else {
      ::unlink(next.c_str());
    }
    throw;
  }
}

}  // namespace quorrel
