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
    case EBADF:      // a descriptor the call needs open for writing
    case ENXIO:      // a FIFO with no reader, a socket or a device: no file to write into
    case EOVERFLOW:  // a file too large for this build to handle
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

LockOutcome lockOutcomeFor(int savedErrno) {
  if (savedErrno == 0) {
    return LockOutcome::taken;
  }
  return savedErrno == EWOULDBLOCK ? LockOutcome::busy : LockOutcome::unavailable;
}

bool meansWriteRefused(int savedErrno) {
  return savedErrno == EACCES || savedErrno == EPERM || savedErrno == EROFS;
}

bool meansInterrupted(int savedErrno) {
  return savedErrno == EINTR;
}

bool meansNoSuchFile(int savedErrno) {
  return savedErrno == ENOENT;
}

bool meansNoSuchPath(int savedErrno) {
  return savedErrno == ENOENT || savedErrno == ENOTDIR;
}

bool meansNameTaken(int savedErrno) {
  return savedErrno == EEXIST;
}

bool meansNotOffered(int savedErrno) {
  return savedErrno == EPERM || savedErrno == EOPNOTSUPP || savedErrno == ENOSYS;
}

bool meansDescriptorsRanShort(int savedErrno) {
  return savedErrno == EMFILE || savedErrno == ENFILE;
}

bool meansSyncRefused(int savedErrno) {
  return savedErrno == EBADF || savedErrno == EINVAL;
}

// Linux answers an open with O_NOFOLLOW on a link with ELOOP, FreeBSD with EMLINK, NetBSD with
// EFTYPE.
bool meansLinkAtName(int savedErrno) {
#ifdef EFTYPE
  if (savedErrno == EFTYPE) {
    return true;
  }
#endif
  return savedErrno == ELOOP || savedErrno == EMLINK;
}

void throwLinkOrErrorFor(int savedErrno) {
  if (meansLinkAtName(savedErrno)) {
    throw RunError(ErrorNumber::pathFileAccessError);
  }
  throwErrorFor(savedErrno);
}

}  // namespace marlowen::posix
