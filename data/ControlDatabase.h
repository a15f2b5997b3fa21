#pragma once

#include <string>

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

}  // namespace quorrel
