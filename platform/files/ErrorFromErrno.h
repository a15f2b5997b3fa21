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

}  // namespace platform
