#include "platform/files/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/files/ErrorFromErrno.h"
#include "platform/files/HostIo.h"
#include "platform/files/PendingFiles.h"
#include "platform/files/UniqueFd.h"

namespace platform {

void DurableFile::Write(const std::filesystem::path& file, std::string_view contents) {
  const std::filesystem::path directory = file.parent_path();
  const std::string name = file.native();
  const std::string prefix = "." + file.filename().native() + "-";
  // A write that a crash cut short leaves its hidden file: only ever this writer's own.
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
    const std::string entry = item.path().filename().native();
    if (entry.size() == prefix.size() + 6 && entry.starts_with(prefix))
      ::unlink(item.path().c_str());
  }
  std::string temporary = (directory / (prefix + "XXXXXX")).native();
  PendingFiles pending;
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.Valid())
    throw ErrorFromErrno(errno, name);
  pending.Add(temporary);
  if (::fchmod(fd.Get(), S_IRUSR | S_IWUSR) != 0)
    throw ErrorFromErrno(errno, name);
  std::string_view rest = contents;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd.Get(), rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      throw ErrorFromErrno(errno, name);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd.Get()) != 0)
    throw ErrorFromErrno(errno, name);
  if (const int error = fd.Close())
    throw ErrorFromErrno(error, name);
  // rename(2) replaces the old file in one step: a reader sees the old contents or the new.
  if (::rename(temporary.c_str(), file.c_str()) != 0)
    throw ErrorFromErrno(errno, name);
  pending.Forget(temporary);
  if (const int error = host::SyncDirectory(directory))
    throw ErrorFromErrno(error, name);
}

void DurableFile::Remove(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) != 0) {
    if (errno == ENOENT)
      return;
    throw ErrorFromErrno(errno, file.native());
  }
  if (const int error = host::SyncDirectory(file.parent_path()))
    throw ErrorFromErrno(error, file.native());
}

std::optional<std::string> DurableFile::Read(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) {
    if (errno == ENOENT)
      return std::nullopt;
    throw ErrorFromErrno(errno, file.native());
  }
  std::string contents;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      throw ErrorFromErrno(errno, file.native());
    }
    if (got == 0)
      break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return contents;
}

}  // namespace platform
