#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/SqliteConnection.h"

namespace platform {

// The workgroup information file: the engine's users and their passwords, a SQLite file
// with one table. Passwords are kept only as Argon2id hashes in libsodium's string form
// ("$argon2id$..."), each with its own salt and cost; a password is checked by the hash's
// own verification and never compared, stored or logged in the clear.
class WorkgroupFile {
 public:
  // What hashing a password costs. Each hash records its own cost, so files whose users
  // were hashed at different costs verify alike. Minimum is for tests only.
  enum class HashCost { Minimum, Interactive, Moderate };

  // Creates a new, empty workgroup file at a host path. 3204 when a file of that name
  // exists already; the file is never overwritten.
  static WorkgroupFile Create(const std::filesystem::path& file);
  // Opens an existing workgroup file, read-only or for changes. 3028 when it is missing,
  // unreadable, or no workgroup file.
  static WorkgroupFile Open(const std::filesystem::path& file, bool forChanges = false);

  // Adds a user (names are matched without regard to case). 3022 when the user exists.
  void AddUser(std::string_view name, std::string_view password, HashCost cost);
  // Replaces a user's password. 3029 for an unknown user. `beforeCommit`, when given, runs
  // inside the transaction once the new hash is written: if it throws, nothing changes and
  // its error is passed on. That lets a caller change a second store of the password
  // together with this one.
  void SetPassword(std::string_view name, std::string_view password, HashCost cost,
                   const std::function<void()>& beforeCommit = {});
  // Whether `password` is the user's password; false for an unknown user.
  bool Verify(std::string_view name, std::string_view password) const;

 private:
  explicit WorkgroupFile(SqliteConnection connection) : connection_(std::move(connection)) {}

  SqliteConnection connection_;
};

}  // namespace platform
