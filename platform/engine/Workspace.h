#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Database.h"
#include "platform/engine/FileStamp.h"

namespace platform {

class DatabaseEngine;

// A session of the engine: logs on at its first use with the engine's SystemDB, DefaultUser
// and DefaultPassword. A missing workgroup file raises 3028, an unknown user or a wrong
// password 3029; a failed log-on is tried again at the next use.
class Workspace {
 public:
  explicit Workspace(DatabaseEngine& engine) : engine_(engine) {}
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Opens a drive path shared and writable. 3024 when the file is missing, 3343 when it is
  // no database.
  Database OpenDatabase(std::string_view path);

  // As OpenDatabase, for a file that the program itself opens again and again (the control
  // database, once for every log row): each call still gives a Database of its own, but the
  // connection beneath may be the one the previous call made, kept open by the workspace, so
  // that a call costs no opening of the file, its journal and its schema. One file is kept at
  // a time. The kept connection is used again only while the file's name still leads to the
  // same file, unchanged since it was opened (device, inode, size, modification and change
  // times): a file deleted, replaced, renamed over, truncated, checkpointed into or chmod'ed
  // in between gets a new connection, as does any other file. Idle, the kept connection
  // holds no transaction; in WAL mode it holds the shared lock that every open WAL
  // connection holds, which keeps no reader or writer out.
  Database OpenKeptDatabase(std::string_view path);
  // Closes the kept connection once no Database made from it is left; the next
  // OpenKeptDatabase opens the file anew. A connection whose file is still the one its name
  // leads to, unchanged, closes as any other (the last one on a WAL file folds the log back
  // and removes it); one whose file has changed since closes without touching any file, lest
  // it fold its log into a file that is no longer its own or remove by name the log of the
  // file that took its place. Its log, if it was still the file's, is read by the next
  // connection as any log left behind.
  void ReleaseKeptDatabase() noexcept;

  // Logs on now if not yet logged on (OpenDatabase does this itself).
  void LogOn();
  bool LoggedOn() const { return loggedOn_; }

 private:
  struct KeptConnection {
    std::filesystem::path host;
    FileStamp stamp;
    std::shared_ptr<SqliteConnection> connection;
  };

  // The host file `path` names and its stat, or the errors OpenDatabase raises for it.
  std::filesystem::path CheckedHostFile(std::string_view path, FileStamp& stamp);
  // Lets the kept connection go; `fileUnchanged` false: it closes without a checkpoint.
  void ForgetKept(bool fileUnchanged) noexcept;
  static std::shared_ptr<SqliteConnection> Connect(const std::filesystem::path& host,
                                                   std::string_view path);

  DatabaseEngine& engine_;
  bool loggedOn_ = false;
  std::optional<KeptConnection> kept_;
};

}  // namespace platform
