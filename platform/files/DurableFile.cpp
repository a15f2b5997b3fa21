/*
 * Replaces small files by writing a hidden neighbour and renaming it into place, and reads or
 * removes them. In Write the order carries the guarantee: contents are synced before the rename,
 * and the directory after it. The hidden file is entered in a PendingFiles object while it exists
 * under its own name. Errors name the target file rather than the hidden one.
 */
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
namespace {

// The hidden name of a write under way: "." + the file's name + "-" + random letters.
std::string TemporaryPrefix(const std::filesystem::path& file) {
  return "." + file.filename().native() + "-";
}

// The rest must be non-empty and made of a-z and 0-9 only, which keeps other files' hidden names
// apart. For a file "a" the prefix is ".a-"; the hidden ".a-b-k3" of a neighbour "a-b" leaves
// "b-k3", whose hyphen rules it out.
bool IsTemporaryOf(const std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size())
    return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

}  // namespace

void DurableFile::Write(const std::filesystem::path& file, std::string_view contents) {
  const std::filesystem::path directory = file.parent_path();
  const std::string& name = file.native();
  const std::string prefix = TemporaryPrefix(file);
  // A write that a crash cut short leaves its hidden file: only ever this writer's own.
  std::error_code error;
  // A directory that cannot be opened gives an empty loop instead of an exception; creating the
  // hidden file then reports the trouble.
  for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
    if (IsTemporaryOf(item.path().filename().native(), prefix))
      host::Unlink(item.path());
  }

  PendingFiles pending;
  UniqueFd fd;
  std::filesystem::path temporary;
  if (const int failure =
          host::CreateTemporary(directory, prefix, S_IRUSR | S_IWUSR, fd, temporary))
    throw ErrorFromErrno(failure, name);
  pending.Add(temporary);
  std::string_view rest = contents;
  // write may take less than it is offered: if 4096 of 10000 bytes go out, the next round offers
  // the remaining 5904. A call interrupted by a signal is simply repeated.
  while (!rest.empty()) {
    const ssize_t written = ::write(fd.Get(), rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      throw ErrorFromErrno(errno, name);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  // Has to precede the rename, or a power cut could leave the final name on contents that never
  // reached the disk.
  if (const int failure = host::SyncFile(fd.Get(), temporary))
    throw ErrorFromErrno(failure, name);
  // Closed explicitly, because a destructor could not report the error, and before the rename, so
  // that a failure leaves the old file in place.
  if (const int failure = fd.Close())
    throw ErrorFromErrno(failure, name);
  // One rename replaces the old file: a reader sees the old contents or the new.
  if (const int failure = host::Rename(temporary, file))
    throw ErrorFromErrno(failure, name);
  // After the rename the hidden name no longer exists, so there is nothing left under it to clean
  // up.
  pending.Forget(temporary);
  // The rename is a change to the directory; until that is synced, a power cut may bring the old
  // file back.
  if (const int failure = host::SyncDirectory(directory))
    throw ErrorFromErrno(failure, name);
}

void DurableFile::Remove(const std::filesystem::path& file) {
  if (const int failure = host::Unlink(file)) {
    // Nothing was removed, so there is no directory change to sync.
    if (failure == ENOENT)
      return;
    throw ErrorFromErrno(failure, file.native());
  }
  if (const int failure = host::SyncDirectory(file.parent_path()))
    throw ErrorFromErrno(failure, file.native());
}

std::optional<std::string> DurableFile::Read(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) {
    if (errno == ENOENT)
      return std::nullopt;
    throw ErrorFromErrno(errno, file.native());
  }
  return ReadRest(fd.Get(), file.native());
}

// Reads until read returns 0 rather than asking for a size first, so the file may be of any
// length. It moves the descriptor's offset to the end and leaves the descriptor open for its
// owner.
std::string DurableFile::ReadRest(int fd, const std::string& name) {
  std::string contents;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      throw ErrorFromErrno(errno, name);
    }
    if (got == 0)
      return contents;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace platform
