#include "platform/files/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

UniqueFd::~UniqueFd() {
  Close();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::Close() {
  if (fd_ < 0) {
    return 0;
  }
  // Linux releases the descriptor even when close fails, so it is never closed twice.
  const int result = ::close(Release());
  return result == 0 ? 0 : errno;
}

}  // namespace platform
