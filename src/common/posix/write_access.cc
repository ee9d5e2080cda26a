/*
 * Foretells from a statx result whether this process may write to a file: 0 for yes, EACCES for
 * no, nothing when unsure. User and capability are read once, at construction. Each mount is asked
 * about once, and its answer kept by mount id.
 */
#include "common/posix/write_access.h"

#include <linux/capability.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace marlowen::posix {
namespace {

// The owner and group that files show when their real ones mean nothing in this process's
// user namespace; permission overrides do not reach such files.
constexpr std::uint32_t overflowId = 65534;

bool hasEffectiveCapability(unsigned capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) {
    return false;
  }
  // The sets come in 32-bit words: capability 33 would be bit 1 of word 1.
  return (data[capability / 32].effective & (1U << (capability % 32))) != 0;
}

}  // namespace

WriteAccess::WriteAccess()
    : user_(::geteuid()), mayOverridePermissions_(hasEffectiveCapability(CAP_DAC_OVERRIDE)) {}

std::optional<int> WriteAccess::foresee(const struct statx& look, const std::string& path) {
  constexpr unsigned needed = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_MNT_ID;
  if ((look.stx_mask & needed) != needed || !knownFreeOfRefusingFlags(look)) {
    return std::nullopt;
  }
  const auto [mount, firstLook] = mountWritable_.try_emplace(look.stx_mnt_id, false);
  // A failed statvfs stays false, so later files on that mount get no answer either.
  if (firstLook) {
    struct statvfs disk {};
    mount->second = ::statvfs(path.c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY) == 0;
  }
  if (!mount->second) {
    return std::nullopt;
  }
  if (mayOverridePermissions_ && look.stx_uid != overflowId && look.stx_gid != overflowId) {
    return 0;
  }
  // For the owner only the owner bit counts: mode 0066 gives EACCES.
  if (look.stx_uid == user_) {
    return (look.stx_mode & S_IWUSR) != 0 ? 0 : EACCES;
  }
  return std::nullopt;
}

}  // namespace marlowen::posix
