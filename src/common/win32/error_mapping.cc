/*
 * Translates Windows error codes into the program's own error numbers and throws them as RunError.
 * throwLastError passes the thread's current code to throwError, which maps it with
 * errorNumberFor. meansNotThere throws nothing and only classifies a code, so a caller can treat a
 * missing name as an ordinary outcome.
 */
#include "common/win32/error_mapping.h"

#include <windows.h>

namespace marlowen::win32 {

ErrorNumber errorNumberFor(std::uint32_t lastError) {
  switch (lastError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ErrorNumber::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME:
      return ErrorNumber::pathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_FILE_READ_ONLY:
      return ErrorNumber::pathFileAccessError;
    // A write-protected disk counts as permission denied, along with files in use, while a
    // read-only file falls in the group above.
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:
      return ErrorNumber::permissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return ErrorNumber::diskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ErrorNumber::outOfMemory;
    // Any code not listed ends up here, so the mapping has an answer for every value.
    default:
      return ErrorNumber::deviceIoError;
  }
}

void throwError(std::uint32_t lastError) {
  throw RunError(errorNumberFor(lastError));
}

void throwLastError() {
  throwError(GetLastError());
}

// Narrower than the path group in errorNumberFor: ERROR_INVALID_DRIVE, for one, gives false here.
bool meansNotThere(std::uint32_t lastError) {
  return lastError == ERROR_FILE_NOT_FOUND || lastError == ERROR_PATH_NOT_FOUND ||
         lastError == ERROR_INVALID_NAME || lastError == ERROR_DIRECTORY;
}

}  // namespace marlowen::win32
