#include "resources/ShippedSettings.h"

#include <QtGlobal>

// Outside any namespace: the macro declares the generated registration function.
static void RegisterShippedSettings() {
  Q_INIT_RESOURCE(shipped_settings);
}

namespace quorrel {

std::filesystem::path ShippedSettingsFile() {
  RegisterShippedSettings();
  return ":/shipped/Quorrel.ini.default";
}

}  // namespace quorrel
