#include "common/posix/beyond_posix.h"

#include <sys/file.h>
#include <sys/ioctl.h>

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
  return entry.d_type == DT_REG ? ListedType::regularFile : ListedType::other;
}

}  // namespace marlowen::posix
