/*
 * Builds the program's exceptions and supplies their standard wording. An error made from a number
 * alone takes its text from the switch here, while one made with its own text does not consult it.
 * RunReportingErrors shows the resulting description after "Error:" in a message box, so a change
 * of wording here is seen by the user.
 */
#include "platform/core/Error.h"

#include <utility>

#include "platform/core/ErrorNumber.h"

namespace platform {

// Delegates to the constructor below, so Error(6) becomes Error(6, "Overflow") and both forms fill
// the same fields.
Error::Error(std::int32_t number) : Error(number, StandardDescription(number)) {}

// The text is stored twice: the base keeps a copy for what(), so handlers that know only
// std::exception see the same words as Description(). The base is initialised before the members,
// so its copy is taken before the parameter is moved from.
Error::Error(std::int32_t number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

// The case labels are the named constants, which must all differ in value, since a repeated label
// does not compile.
std::string StandardDescription(std::int32_t number) {
  switch (number) {
    case err::kInvalidProcedureCall:
      return "Invalid procedure call or argument";
    case err::kOverflow:
      return "Overflow";
    case err::kTypeMismatch:
      return "Type mismatch";
    case err::kBadFileName:
      return "Bad file name or number";
    case err::kFileNotFound:
      return "File not found";
    case err::kDeviceIO:
      return "Device I/O error";
    case err::kFileAlreadyExists:
      return "File already exists";
    case err::kDiskFull:
      return "Disk full";
    case err::kDeviceUnavailable:
      return "Device unavailable";
    case err::kPermissionDenied:
      return "Permission denied";
    case err::kPathFileAccess:
      return "Path/File access error";
    case err::kPathNotFound:
      return "Path not found";
    case err::kObjectNotSet:
      return "Object variable not set";
    case err::kInvalidUseOfNull:
      return "Invalid use of Null";
    case err::kEngineFailure:
      return "The database engine failed.";
    case err::kResourceNotFound:
      return "Resource with this identifier not found";
    case err::kInvalidPropertyValue:
      return "Invalid property value";
    case err::kUpdateWithoutAddNew:
      return "Update without AddNew or Edit.";
    case err::kNoCurrentRecord:
      return "No current record.";
    case err::kDuplicateKey:
      return "The changes were not made because they would create a duplicate key.";
    case err::kCouldNotFindFile:
      return "Couldn't find file.";
    case err::kRecordDeleted:
      return "Record is deleted.";
    case err::kCurrentlyLocked:
      return "Couldn't update; currently locked by another session.";
    case err::kFieldRequired:
      return "Field can't contain a Null value.";
    case err::kReadOnly:
      return "Can't update. Database or object is read-only.";
    case err::kWorkgroupFileMissing:
      return "Can't start the database engine: the workgroup information file is missing or opened "
             "exclusively by another user.";
    case err::kInvalidAccount:
      return "Not a valid account name or password.";
    case err::kNoSuchTable:
      return "The database engine can't find the input table or query.";
    case err::kDatabaseExists:
      return "Database already exists.";
    case err::kItemNotFound:
      return "Item not found in this collection.";
    case err::kUnrecognizedFormat:
      return "Unrecognized database format.";
    case err::kOpenedExclusively:
      return "The database is opened exclusively by another user.";
    case err::kObjectInvalid:
      return "Object invalid or no longer set.";
    case err::kDialogCancelled:
      return "Cancel was selected.";
    // A number without a case, such as 1, still gets a non-empty text, so an Error can be made
    // from any number.
    default:
      return "Application-defined or object-defined error";
  }
}

}  // namespace platform
