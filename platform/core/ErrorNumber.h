/*
 * Names the numbers that platform::Error carries, grouped by the part of the platform they belong
 * to. Code that fails passes a constant to Error, StandardDescription selects the text by it, and
 * handlers compare Number() with it. Being inline constexpr, the constants can serve as case
 * labels and be defined in a header that many source files include.
 */
#pragma once

#include <cstdint>

// Error numbers the platform raises. They are the numbers of the platform the program was
// written for, so that callers can tell errors apart by number alone.
namespace platform::err {

// Language and file services.
inline constexpr std::int32_t kInvalidProcedureCall = 5;
// Raised by CheckedNarrow when a 64-bit result does not fit: ToInt16 accepts 32767 and raises this
// for 32768.
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kBadFileName = 52;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kDeviceIO = 57;
inline constexpr std::int32_t kFileAlreadyExists = 58;
inline constexpr std::int32_t kDiskFull = 61;
inline constexpr std::int32_t kDeviceUnavailable = 68;
inline constexpr std::int32_t kPermissionDenied = 70;
inline constexpr std::int32_t kPathFileAccess = 75;
inline constexpr std::int32_t kPathNotFound = 76;
inline constexpr std::int32_t kObjectNotSet = 91;
inline constexpr std::int32_t kInvalidUseOfNull = 94;
inline constexpr std::int32_t kResourceNotFound = 326;
inline constexpr std::int32_t kInvalidPropertyValue = 380;

// Database engine.
inline constexpr std::int32_t kEngineFailure = 3000;
inline constexpr std::int32_t kUpdateWithoutAddNew = 3020;
inline constexpr std::int32_t kNoCurrentRecord = 3021;
inline constexpr std::int32_t kDuplicateKey = 3022;
// A different number from kFileNotFound (53) in the file services group, so a handler that tests
// for one does not match the other.
inline constexpr std::int32_t kCouldNotFindFile = 3024;
inline constexpr std::int32_t kReadOnly = 3027;
inline constexpr std::int32_t kWorkgroupFileMissing = 3028;
inline constexpr std::int32_t kInvalidAccount = 3029;
inline constexpr std::int32_t kNoSuchTable = 3078;
inline constexpr std::int32_t kFieldNotUpdatable = 3164;
inline constexpr std::int32_t kRecordDeleted = 3167;
inline constexpr std::int32_t kDatabaseExists = 3204;
inline constexpr std::int32_t kInvalidOperation = 3219;
inline constexpr std::int32_t kCurrentlyLocked = 3260;
inline constexpr std::int32_t kItemNotFound = 3265;
inline constexpr std::int32_t kFieldRequired = 3314;
// With kEngineFailure and kReadOnly, one of the three numbers the repair fuzz target accepts for a
// bad input; a platform error with another number makes it abort.
inline constexpr std::int32_t kUnrecognizedFormat = 3343;
inline constexpr std::int32_t kOpenedExclusively = 3356;
inline constexpr std::int32_t kObjectInvalid = 3420;

// Window toolkit.
inline constexpr std::int32_t kDialogCancelled = 32755;

}  // namespace platform::err
