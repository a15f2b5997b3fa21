/*
 * Writes settings files that hold a password, either from the shipped defaults and a drive map or
 * from an existing file and a new password. Both ways follow one order: narrow the umask, check
 * the source, create the target owner-only, copy the keys, set the values that differ, then sync.
 * A bad source thus leaves no target behind, and values set after the copy win over copied ones.
 */
#include "tools/SettingsWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "resources/ShippedSettings.h"

namespace quorrel {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// Narrows the process's umask while a settings file is written, so that no file QSettings
// makes on the way (it writes through a temporary file) is ever readable by others.
class OwnerOnlyUmask {
 public:
  // umask() returns the old mask as it sets the new one, 0077, under which a file asked for as
  // 0666 comes out as 0600. The mask belongs to the whole process, so files that other threads
  // create meanwhile are narrowed too.
  OwnerOnlyUmask() : previous_(::umask(S_IRWXG | S_IRWXO)) {}
  ~OwnerOnlyUmask() { ::umask(previous_); }
  OwnerOnlyUmask(const OwnerOnlyUmask&) = delete;
  OwnerOnlyUmask& operator=(const OwnerOnlyUmask&) = delete;

 private:
  mode_t previous_;
};

[[noreturn]] void ThrowWrite(const fs::path& file, const std::string& reason) {
  throw platform::Error(platform::err::kDeviceIO,
                        "Device I/O error: cannot write " + file.string() + ": " + reason);
}

QString Q(const fs::path& path) {
  return QString::fromStdString(path.string());
}

// Creates the empty file owner-only, so that QSettings, which keeps an existing file's
// permissions, writes the settings into a file no one else can read.
void CreateOwnerOnly(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
  if (fd < 0)
    ThrowWrite(file, std::strerror(errno));
  ::close(fd);
}

void Finish(QSettings& settings, const fs::path& file) {
  // An explicit sync brings a write error out here, where status() can still turn it into an
  // exception, instead of leaving the write to the destructor.
  settings.sync();
  if (settings.status() != QSettings::NoError)
    ThrowWrite(file, "the settings were not written");
  if (::chmod(file.c_str(), kOwnerOnly) != 0)
    ThrowWrite(file, std::strerror(errno));
}

void CopyAll(QSettings& from, QSettings& to) {
  for (const QString& key : from.allKeys())
    to.setValue(key, from.value(key));
}

}  // namespace

void WriteDefaultSettings(const fs::path& file, const platform::DriveMap& drives) {
  const OwnerOnlyUmask umask;
  QSettings defaults(Q(ShippedSettingsFile()), QSettings::IniFormat);
  // QSettings reports no error for a file that does not exist and simply has no keys, hence the
  // second test.
  if (defaults.status() != QSettings::NoError || defaults.allKeys().isEmpty()) {
    ThrowWrite(file, "the default settings shipped with setup are missing");
  }
  CreateOwnerOnly(file);
  QSettings settings(Q(file), QSettings::IniFormat);
  CopyAll(defaults, settings);
  // Letter C is stored as Drives/C, which the INI format writes as C under [Drives]. Copied
  // entries for letters not in `drives` stay.
  for (const char letter : drives.Letters()) {
    settings.setValue(QStringLiteral("Drives/") + QChar::fromLatin1(letter),
                      Q(drives.Root(letter)));
  }
  Finish(settings, file);
}

void WriteSettingsWithPassword(const fs::path& source, const fs::path& file,
                               std::string_view password) {
  const OwnerOnlyUmask umask;
  QSettings current(Q(source), QSettings::IniFormat);
  if (current.status() != QSettings::NoError) {
    throw platform::Error(platform::err::kPathFileAccess,
                          "Path/File access error: " + source.string() + " cannot be read");
  }
  CreateOwnerOnly(file);
  QSettings settings(Q(file), QSettings::IniFormat);
  CopyAll(current, settings);
  // The length is passed because a string_view need not end in a zero byte.
  settings.setValue(QStringLiteral("Engine/DefaultPassword"),
                    QString::fromUtf8(password.data(), static_cast<qsizetype>(password.size())));
  Finish(settings, file);
}

}  // namespace quorrel
