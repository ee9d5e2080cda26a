/*
 * Wraps system calls outside POSIX so that callers get plain values. The wrappers keep no state,
 * and the lock and rename calls leave the reason for a failure in errno.
 */
#include "common/posix/beyond_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>

namespace marlowen::posix {

int lockExclusively(int descriptor, bool wait) {
  return ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
}

void unlock(int descriptor) {
  static_cast<void>(::flock(descriptor, LOCK_UN));
}

int terminalRows(int descriptor) {
  winsize size{};
  return ::ioctl(descriptor, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

// A file system may leave the type unknown (DT_UNKNOWN); the caller then asks the file itself.
ListedType listedType(const dirent& entry) {
  if (entry.d_type == DT_UNKNOWN) {
    return ListedType::unknown;
  }
  // A symbolic link is other, even when it leads to a regular file.
  return entry.d_type == DT_REG ? ListedType::regularFile : ListedType::other;
}

int renameWithoutReplacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // Both answers can mean that the flag is not supported here, so callers need to test only
  // ENOSYS; EEXIST passes through unchanged.
  if (errno == EINVAL || errno == EOPNOTSUPP) {
    errno = ENOSYS;
  }
  return -1;
#else
  static_cast<void>(from);
  static_cast<void>(to);
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace marlowen::posix
