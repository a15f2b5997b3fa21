/*
 * Reads the drive map and the engine password from one INI file into a Settings object. Load first
 * settles which file name to use, then maps each [Drives] key, then looks for the password in the
 * environment or the file and last in the shipped defaults. Bad drive entries and an unreadable
 * file throw, so a caller gets a complete object or none.
 */
#include "platform/files/Settings.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPasswordKey = "Engine/DefaultPassword";

// The settings file in `directory`, found without regard to the case of its name.
fs::path SettingsFile(const fs::path& directory) {
  fs::path exact = directory / Settings::kFileName;
  std::error_code error;
  if (fs::exists(exact, error)) {
    return exact;
  }
  // Reached only when the exact name is absent. The directory order is unspecified, so of several
  // names that differ only in case, whichever comes first is taken.
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (QString::fromStdString(entry.path().filename().string())
            .compare(QString::fromLatin1(Settings::kFileName), Qt::CaseInsensitive) == 0) {
      return entry.path();
    }
  }
  // This path does not exist; QSettings opens it as empty without an error, which leads to the
  // defaults.
  return exact;
}

// A value as text. QSettings reads an unquoted value with commas as a list; the text is the
// list joined again.
QString Text(const QVariant& value) {
  // An unquoted a,b arrives as the list "a", "b" and leaves as "a,b".
  if (value.userType() == QMetaType::QStringList) {
    return value.toStringList().join(',');
  }
  return value.toString();
}

}  // namespace

Settings Settings::Load(const fs::path& directory, const fs::path& shippedDefaults) {
  const fs::path file = SettingsFile(directory);
  const QString fileName = QString::fromStdString(file.string());
  QSettings ini(fileName, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) {
    throw Error(err::kPathFileAccess,
                "Path/File access error: " + file.string() +
                    (ini.status() == QSettings::AccessError ? " cannot be read"
                                                            : " is not a valid settings file"));
  }

  Settings settings;
  ini.beginGroup("Drives");
  for (const QString& key : ini.childKeys()) {
    const std::string letter = key.toStdString();
    // The size counts UTF-8 bytes, so a single accented letter is refused too.
    if (letter.size() != 1) {
      throw Error(err::kInvalidProcedureCall,
                  "Invalid procedure call or argument: " + file.string() + " [Drives] \"" + letter +
                      "\" is not a drive letter");
    }
    const QString directoryText = Text(ini.value(key));
    try {
      settings.drives_.Map(letter.front(), fs::path(directoryText.toStdString()));
    } catch (const Error& error) {
      // The number stays as Map raised it; only the place is added to the description.
      throw Error(error.Number(), error.Description() + " (" + file.string() + " [Drives])");
    }
  }
  // The password key is a full path from the root; inside the group it would be sought under
  // Drives/Engine.
  ini.endGroup();
  // A single mapped drive is enough to leave the default map out.
  if (settings.drives_.Empty()) {
    settings.drives_ = DriveMap::Default();
  }

  if (qEnvironmentVariableIsSet(kPasswordVariable)) {
    settings.defaultPassword_ = qEnvironmentVariable(kPasswordVariable).toStdString();
  } else {
    settings.defaultPassword_ = Text(ini.value(kPasswordKey)).toStdString();
  }
  // An empty password is no setting: no workgroup file of setup's has one.
  if (settings.defaultPassword_.empty() && !shippedDefaults.empty()) {
    const QSettings shipped(QString::fromStdString(shippedDefaults.string()), QSettings::IniFormat);
    if (shipped.status() == QSettings::NoError)
      settings.defaultPassword_ = Text(shipped.value(kPasswordKey)).toStdString();
  }
  return settings;
}

}  // namespace platform
