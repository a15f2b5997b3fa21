#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/files/UniqueFd.h"

// Host calls behind the file services, each answering 0 or the errno of its failure, so that
// the caller can name the path in drive form when it raises the error. Every call here that
// changes the disk asks the fault hook (HostFaults.h) immediately before the real call, and
// fails with the hook's errno when it gives one.
namespace platform::host {

// How CopyContents moves the bytes; each way falls back to the next where the filesystem or
// the kernel does not offer it.
enum class CopyMethod { kReflink, kCopyFileRange, kReadWrite };

// The largest stretch that CopyContents moves between two questions to the fault hook.
inline constexpr std::size_t kCopyChunkBytes = std::size_t{1} << 20;

// Copies everything from the start of `from` to the empty file `to` (whose name is `toPath`),
// starting with `first`: a reflink (FICLONE) shares the source's blocks, copy_file_range
// copies inside the kernel, and plain reads and writes work everywhere. The hook is asked
// (kCopyChunk, `toPath`) before every stretch of at most kCopyChunkBytes and once more at the
// end of the source. Does not sync, but has the copied pages written to the disk as it goes,
// so that the caller's sync has little left to do.
int CopyContents(int from, int to, const std::filesystem::path& toPath,
                 CopyMethod first = CopyMethod::kReflink);

// Creates `path`, which must not exist (EEXIST otherwise), open for reading and writing with
// `mode` (before the umask); `out` holds its descriptor on success.
int CreateNew(const std::filesystem::path& path, mode_t mode, UniqueFd& out);
// Creates a new file in `directory` named `prefix` followed by random letters, as CreateNew;
// `name` is its path on success.
int CreateTemporary(const std::filesystem::path& directory, std::string_view prefix, mode_t mode,
                    UniqueFd& out, std::filesystem::path& name);

// Syncs the contents of the open file `fd`, named `path`, to disk.
int SyncFile(int fd, const std::filesystem::path& path);
// Syncs the contents of the open file `fd`, named `path`, without the metadata that reading
// them back does not need (fdatasync): enough after WriteAt within the file's present size.
int SyncFileData(int fd, const std::filesystem::path& path);
// Writes all of `data` to the open file `fd`, named `path`, at `offset` (pwrite), going on
// after short writes. One call to the hook (kWriteInPlace) first. A failure may leave part of
// `data` written. Does not sync.
int WriteAt(int fd, const std::filesystem::path& path, std::string_view data, off_t offset);
// Writes all of `data` to the open file `fd`, named `path`, at its present position, going on
// after short writes: one stretch of at most kCopyChunkBytes of a copy that this process makes
// from memory into a new file, so one call to the hook (kCopyChunk) first. A failure may leave
// part of `data` written. Does not sync.
int AppendChunk(int fd, const std::filesystem::path& path, std::string_view data);
// Cuts or extends the open file `fd`, named `path`, to `size` bytes.
int Truncate(int fd, const std::filesystem::path& path, off_t size);

// Makes the entries of `directory` (names created, renamed or removed) durable. This is the
// only directory sync of the program. A filesystem that cannot sync a directory answers
// EINVAL; that is taken as done, since such a filesystem keeps no more than it writes anyway.
int SyncDirectory(const std::filesystem::path& directory);

// Removes the name `path` (ENOENT when it is not there).
int Unlink(const std::filesystem::path& path);

// Renames `from` to `to`, replacing `to` atomically where it exists.
int Rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` unless `to` exists (EEXIST then), atomically where the filesystem
// offers renameat2(RENAME_NOREPLACE). Where it does not, a file is linked under the new name
// and unlinked under the old one (link fails when the name exists); only a filesystem that
// has neither gets a check followed by a plain rename. One call to the hook (kRename, `from`).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Free bytes as the program counts them: `blocks` available to the user times `blockSize`,
// capped at 2,147,483,647 (the product is formed without overflow).
std::int32_t CappedFreeBytes(std::uint64_t blocks, std::uint64_t blockSize);

}  // namespace platform::host
