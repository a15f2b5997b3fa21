#pragma once

#include <string>

#include "platform/engine/Database.h"

namespace quorrel {

// Where the program keeps its own data: the control database and the workgroup information
// file in the program directory. Each name is the program directory followed by a name that
// begins with a backslash; a program directory that already ends in one (a drive's root) is
// joined all the same, and the file services read the doubled separator as one.
namespace control {
inline constexpr const char* kFilesName = "\\Files.mdb";
// Clearing the log names the file with an upper-case extension; names are matched without
// regard to case, so both reach the same file.
inline constexpr const char* kFilesNameForClearing = "\\Files.MDB";
inline constexpr const char* kWorkgroupName = "\\System.mdw";
inline constexpr const char* kDefaultUser = "Test User";
inline constexpr const char* kFilesTable = "tblFiles";
inline constexpr const char* kLogTable = "tblLog";
inline constexpr const char* kLogQuery = "qryLogResults";
}  // namespace control

// The program directory (drive form) followed by `name`.
std::string InProgramDirectory(const char* name);

// Opens the control database named `name` in the program directory through the default
// workspace (OpenDatabase, all other arguments omitted; the connection beneath is the one the
// workspace keeps for the file, Workspace::OpenKeptDatabase) and makes sure that it is in WAL
// mode. New control databases are made in WAL mode by setup; one made before is switched at
// its first open here, which is the log's first row or Clear Log. In WAL mode a log row is
// durable after one sync instead of four, and the results page's snapshot may keep reading
// the log as it was without keeping the run from writing. A file that cannot be switched
// now stays in rollback mode, as safe and only slower; the next open tries again.
platform::Database OpenControlDatabase(const char* name);

}  // namespace quorrel
