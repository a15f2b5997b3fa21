#include "platform/files/FileServices.h"

#include "platform/files/DriveMap.h"
#include "platform/files/PosixFileServices.h"

namespace platform {
namespace {

FileServices* installed = nullptr;

}  // namespace

// Until start-up installs the services over the configured drives, the process has services
// over the default map, so that nothing that runs earlier meets a missing object.
FileServices& Files() {
  if (installed != nullptr) {
    return *installed;
  }
  static PosixFileServices fallback(DriveMap::Default());
  return fallback;
}

ScopedFileServices::ScopedFileServices(FileServices& services) : previous_(installed) {
  installed = &services;
}

ScopedFileServices::~ScopedFileServices() {
  installed = previous_;
}

}  // namespace platform
