#include "common/posix/error_mapping.h"

#include <cerrno>

namespace marlowen::posix {

ErrorNumber errorNumberFor(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return ErrorNumber::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ErrorNumber::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ErrorNumber::pathFileAccessError;
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return ErrorNumber::permissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorNumber::diskFull;
    case ENOMEM:
      return ErrorNumber::outOfMemory;
    default:
      return ErrorNumber::deviceIoError;
  }
}

void throwErrorFor(int savedErrno) {
  throw RunError(errorNumberFor(savedErrno));
}

}  // namespace marlowen::posix
