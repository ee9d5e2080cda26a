#include "support/posix/file_flags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace marlowen::testing {

// Only root may (CAP_LINUX_IMMUTABLE), and only on file systems with inode flags.
bool setFileFlag(const std::filesystem::path& path, FileFlag flag, bool on) {
  const int bit = flag == FileFlag::immutable ? FS_IMMUTABLE_FL : FS_APPEND_FL;
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool done = file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | bit) : (flags & ~bit);
  done = done && ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  if (file >= 0) {
    ::close(file);
  }
  return done;
}

}  // namespace marlowen::testing
