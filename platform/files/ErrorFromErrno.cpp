/*
 * Turns an errno into a platform error in two steps: a switch picks the number and decides whether
 * the host's reason is needed, then the text is joined from the number's standard description, the
 * path and that reason. The access variant answers one group of errnos itself, all with the same
 * number, and hands the rest to the general function.
 */
#include "platform/files/ErrorFromErrno.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "platform/core/ErrorNumber.h"

namespace platform {
namespace {

struct Mapping {
  std::int32_t number;
  // Whether the number says all there is to say, so that the host's reason is left out.
  bool selfExplaining;
};

Mapping Map(int errnum) {
  switch (errnum) {
    case ENOENT:
      return {err::kFileNotFound, true};
    case ENOTDIR:
      return {err::kPathNotFound, false};
    case EEXIST:
      return {err::kFileAlreadyExists, true};
    case ENOTEMPTY:
      return {err::kFileAlreadyExists, false};
    case ENOSPC:
      return {err::kDiskFull, true};
    case EDQUOT:
    case EFBIG:
      return {err::kDiskFull, false};
    case EACCES:
      return {err::kPermissionDenied, true};
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return {err::kPermissionDenied, false};
    case ENAMETOOLONG:
    case EILSEQ:
      return {err::kBadFileName, false};
    case EIO:
      return {err::kDeviceIO, false};
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
      return {err::kDeviceUnavailable, false};
    // An errno not listed above, such as ELOOP, lands here; the number covers many causes, so the
    // host's reason is kept.
    default:
      return {err::kPathFileAccess, false};
  }
}

}  // namespace

// EROFS on "C:\a.mdb" gives the kPermissionDenied description, then ": C:\a.mdb", then the host's
// message in parentheses; ENOENT stops after the path.
Error ErrorFromErrno(int errnum, std::string_view drivePath) {
  const Mapping mapping = Map(errnum);
  std::string description = StandardDescription(mapping.number);
  if (!drivePath.empty()) {
    description += ": ";
    description += drivePath;
  }
  if (!mapping.selfExplaining) {
    description += " (" + std::generic_category().message(errnum) + ")";
  }
  return Error(mapping.number, std::move(description));
}

Error AccessErrorFromErrno(int errnum, std::string_view drivePath) {
  switch (errnum) {
    // Caught before Map sees them: it would give EACCES kPermissionDenied without a reason, and
    // ENAMETOOLONG kBadFileName.
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EXDEV:
    case ETXTBSY: {
      std::string description = StandardDescription(err::kPathFileAccess);
      if (!drivePath.empty()) {
        description += ": ";
        description += drivePath;
      }
      description += " (" + std::generic_category().message(errnum) + ")";
      return Error(err::kPathFileAccess, std::move(description));
    }
    default:
      return ErrorFromErrno(errnum, drivePath);
  }
}

}  // namespace platform
