#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace marlowen::posix {

// The inode flags that make an open for writing fail whatever the mode: immutable, and
// append-only (the program never opens with O_APPEND).
inline constexpr std::uint64_t flagsRefusingWrites = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

// The look tells that the file has neither flag / has one of them.
inline bool knownFreeOfRefusingFlags(const struct statx& look) {
  return (look.stx_attributes_mask & flagsRefusingWrites) == flagsRefusingWrites &&
         (look.stx_attributes & flagsRefusingWrites) == 0;
}
inline bool knownToRefuseWrites(const struct statx& look) {
  return (look.stx_attributes & look.stx_attributes_mask & flagsRefusingWrites) != 0;
}

// Foretells, from one look at a plain file (statx), whether this process may open it for
// writing, where the look makes the answer certain: the file is neither immutable nor
// append-only, its mount is writable, and the process either may override file permissions
// (root) or owns the file, whose owner bits then decide. Anything else it leaves to the system.
class WriteAccess {
 public:
  // Reads the process's user and whether it may override file permissions, once.
  WriteAccess();

  // 0 when an open for writing would be allowed, the errno it would fail with, or nothing
  // when the look cannot tell. `path` names the file looked at, for its mount.
  std::optional<int> foresee(const struct statx& look, const std::string& path);

 private:
  uid_t user_;
  bool mayOverridePermissions_ = false;
  std::map<std::uint64_t, bool> mountWritable_;  // by mount id
};

}  // namespace marlowen::posix
