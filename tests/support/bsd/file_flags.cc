#include "support/posix/file_flags.h"

#include <sys/stat.h>
#include <unistd.h>

namespace marlowen::testing {

// The user flags: the file's owner may set them, and while one is set not even root may write
// the file (only clear the flag).
bool setFileFlag(const std::filesystem::path& path, FileFlag flag, bool on) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return false;
  }
  using Flags = decltype(status.st_flags);
  const Flags bit = flag == FileFlag::immutable ? UF_IMMUTABLE : UF_APPEND;
  const Flags flags = on ? (status.st_flags | bit) : (status.st_flags & ~bit);
  return ::chflags(path.c_str(), flags) == 0;
}

}  // namespace marlowen::testing
