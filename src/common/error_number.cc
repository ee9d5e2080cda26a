/*
 * Turns error numbers into fixed English texts, which a caught RunError also gives through what().
 */
#include "common/error_number.h"

namespace marlowen {

std::string_view meaningOf(ErrorNumber number) {
  switch (number) {
    case ErrorNumber::illegalFunctionCall:
      return "illegal function call";
    case ErrorNumber::overflow:
      return "overflow";
    case ErrorNumber::outOfMemory:
      return "out of memory";
    case ErrorNumber::subscriptOutOfRange:
      return "subscript out of range";
    case ErrorNumber::stringTooLong:
      return "string too long";
    case ErrorNumber::fileNotFound:
      return "file not found";
    case ErrorNumber::deviceIoError:
      return "device I/O error";
    case ErrorNumber::diskFull:
      return "disk full";
    case ErrorNumber::permissionDenied:
      return "permission denied";
    case ErrorNumber::pathFileAccessError:
      return "path/file access error";
    case ErrorNumber::pathNotFound:
      return "path not found";
  }
  // Reached only by a value cast from a number that has no enumerator, such as 5 + 1000.
  return "unknown error";
}

const char* RunError::what() const noexcept {
  // data() ends in a zero byte only because meaningOf returns whole string literals; a cut or
  // built text would break this.
  return meaningOf(number_).data();
}

}  // namespace marlowen
