#pragma once

#include <string_view>

#include "platform/core/Error.h"

namespace platform {

// The platform error for a failed host call: `errnum` (an errno value) mapped to the file
// services' numbers (53 file not found, 58 file already exists, 61 disk full or file too large, 70
// permission denied, 76 path not found, 52 bad file name, 57 device I/O error, 75 for every other
// path or access failure). The description names `drivePath`, the path in drive form (left out when
// empty), and the host's reason where the number alone does not say it.
//
// ENOENT is always 53 here: whether it was the file or a directory on its way that is missing
// is for the caller to tell, who knows the path.
Error ErrorFromErrno(int errnum, std::string_view drivePath);

// The error for a host call that failed with `errnum` while reaching the file `drivePath`, as
// the file operations that a maintenance run tells apart raise it: a missing name is 53; a
// refused permission (EACCES, EPERM), a read-only filesystem, a folder on the way that is a
// file (ENOTDIR), a name too long (ENAMETOOLONG), a loop of links and a rename across devices
// are 75, the host's reason in parentheses saying which. Every other failure (an I/O error, a
// full disk, a name that exists) is ErrorFromErrno's.
Error AccessErrorFromErrno(int errnum, std::string_view drivePath);

}  // namespace platform
