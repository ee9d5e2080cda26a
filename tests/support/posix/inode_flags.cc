/*
 * Switches single inode flags through the Linux ioctl interface, reporting failure by its result.
 */
#include "support/posix/inode_flags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace marlowen::testing {

bool setInodeFlag(const std::filesystem::path& path, int flag, bool on) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool done = file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
  // The ioctl replaces the whole set, so the flags just read are written back with only `flag`
  // changed.
  flags = on ? (flags | flag) : (flags & ~flag);
  done = done && ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  if (file >= 0) {
    ::close(file);
  }
  return done;
}

}  // namespace marlowen::testing
