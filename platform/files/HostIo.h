#pragma once

#include <cstdint>
#include <filesystem>

// Host calls behind the file services, each answering 0 or the errno of its failure, so that
// the caller can name the path in drive form when it raises the error.
namespace platform::host {

// How CopyContents moves the bytes; each way falls back to the next where the filesystem or
// the kernel does not offer it.
enum class CopyMethod { kReflink, kCopyFileRange, kReadWrite };

// Copies everything from the start of `from` to the empty file `to`, starting with `first`:
// a reflink (FICLONE) shares the source's blocks, copy_file_range copies inside the kernel,
// and plain reads and writes work everywhere. Does not sync.
int CopyContents(int from, int to, CopyMethod first = CopyMethod::kReflink);

// Makes the entries of `directory` (names created, renamed or removed) durable.
int SyncDirectory(const std::filesystem::path& directory);

// Renames `from` to `to` unless `to` exists (EEXIST then), atomically where the filesystem
// offers renameat2(RENAME_NOREPLACE). Where it does not, a file is linked under the new name
// and unlinked under the old one (link fails when the name exists); only a filesystem that
// has neither gets a check followed by a plain rename.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Free bytes as the program counts them: `blocks` available to the user times `blockSize`,
// capped at 2,147,483,647 (the product is formed without overflow).
std::int32_t CappedFreeBytes(std::uint64_t blocks, std::uint64_t blockSize);

}  // namespace platform::host
