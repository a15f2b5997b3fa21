#pragma once

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// A database file that this process creates, until it is put in its place. The destructor
// removes it, and whichever of its "-journal", "-wal" and "-shm" siblings appeared after it
// was created, unless Keep() was called: an operation that fails leaves nothing of its own
// behind. Move-only; the destructor never throws.
//
// The object holds a descriptor on the file until Finish() or Close(). Since closing any
// descriptor drops every lock this process holds on the file (POSIX), the descriptor is closed
// after the last SQLite connection that had the file open has closed, and before any
// connection that is to keep a lock on it opens. Sync() leaves it open, so that the file can
// be synced while a connection still reads it.
class NewDatabaseFile {
 public:
  // Creates `file`, empty, readable and writable by its owner only. 3204 (with `name`, the
  // path as the caller knows it, in the description) when a file of that name or its
  // "-journal" or "-wal" exists: a journal left beside a missing file would be taken for the
  // new file's own. Other failures raise the file services' numbers.
  static NewDatabaseFile Create(const std::filesystem::path& file, std::string_view name);
  // Creates a file with a new name in the directory of `neighbour`: its name, "." and `tag`
  // followed by random letters.
  static NewDatabaseFile CreateBeside(const std::filesystem::path& neighbour, std::string_view tag,
                                      std::string_view name);

  NewDatabaseFile(NewDatabaseFile&& other) noexcept;
  NewDatabaseFile& operator=(NewDatabaseFile&&) = delete;
  NewDatabaseFile(const NewDatabaseFile&) = delete;
  NewDatabaseFile& operator=(const NewDatabaseFile&) = delete;
  ~NewDatabaseFile();

  const std::filesystem::path& Path() const { return file_; }
  // The descriptor, for writing the file directly; valid until Finish() or Close().
  int Descriptor() const { return fd_; }

  // Gives the file `permissions` and, where this process may, the owner and group `owner`
  // and `group` (a file that root repairs stays its owner's), and syncs its contents to disk:
  // every write made to the file, through any descriptor, before the call began. The
  // descriptor stays open. Throws platform::Error when any of it fails. Touches nothing but
  // the descriptor, so it may run on another thread while a connection of this thread reads
  // the file.
  void Sync(mode_t permissions, uid_t owner, gid_t group);
  // Sync(), then Close().
  void Finish(mode_t permissions, uid_t owner, gid_t group);
  // Closes the descriptor (without syncing: after Sync(), or for a work file that is only read
  // back). Nothing when it is closed already.
  void Close();
  // The file stays: it has been renamed into its place, or is the operation's result.
  void Keep() noexcept { kept_ = true; }

  // Makes the entry of `file` in its directory (created, renamed, removed) durable, through
  // host::SyncDirectory, the program's one directory sync: a filesystem that cannot sync
  // directories (EINVAL) is no failure, any other failure raises.
  static void SyncDirectoryOf(const std::filesystem::path& file, std::string_view name);

 private:
  NewDatabaseFile(std::filesystem::path file, int fd, std::string_view name);

  std::filesystem::path file_;
  std::string name_;
  int fd_ = -1;
  bool kept_ = false;
  // Whether each sibling (see kSiblings in the .cpp) existed before the file was made.
  std::array<bool, 3> siblingExisted_{};
};

}  // namespace platform
