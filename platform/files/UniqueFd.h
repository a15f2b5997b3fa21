#pragma once

namespace platform {

// Owns a host file descriptor and closes it once. Move-only; the destructor never throws
// (a failing close is ignored there: whoever needs its outcome calls Close).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();
  // Closes the descriptor now: 0, or the errno of the failed close. The descriptor is gone
  // either way.
  int Close();

 private:
  int fd_ = -1;
};

}  // namespace platform
