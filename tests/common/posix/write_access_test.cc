// What a look at a plain file tells about opening it for writing, and what it leaves to the system.
#include "common/posix/write_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "support/temp_folder.h"

namespace marlowen::testing {
namespace {

// Each case alters a copy of one real statx() result while the file itself stays as it is, so the
// answer can come only from the look. An expected 0 means the opening will succeed, an errno that
// it will be refused, and nullopt that only the system can tell.
TEST(WriteAccess, ForeseesOnlyWhatTheLookMakesCertain) {
  TempFolder temp;
  const std::string file = temp.writeFile("Q-00109L.006", "N T A A\r\n").string();
  struct statx real {};
  ASSERT_EQ(::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW,
                    STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_MNT_ID, &real),
            0);
  // A clear attribute bit proves nothing unless the mask says the file system reports it.
  if ((real.stx_attributes_mask & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) == 0) {
    GTEST_SKIP() << "this file system tells no file attributes";
  }
  // Mode 0466 lets group and others write but not the owner. The owner's bits alone decide for the
  // owner, hence EACCES, while root passes over them.
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void(struct statx&)> change;
    std::optional<int> foreseen;
  };
  const Case cases[] = {
      {"own file, owner may write", [](struct statx& look) { look.stx_mode = S_IFREG | 0600; }, 0},
      {"own file, owner may not write", [](struct statx& look) { look.stx_mode = S_IFREG | 0466; },
       root ? std::optional<int>(0) : std::optional<int>(EACCES)},
      {"someone else's file",
       [](struct statx& look) {
         look.stx_uid = 65534;
         look.stx_gid = 65534;
       },
       std::nullopt},
      {"immutable file", [](struct statx& look) { look.stx_attributes |= STATX_ATTR_IMMUTABLE; },
       std::nullopt},
      {"append-only file", [](struct statx& look) { look.stx_attributes |= STATX_ATTR_APPEND; },
       std::nullopt},
      {"no mount in the look", [](struct statx& look) { look.stx_mask &= ~STATX_MNT_ID; },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct statx look = real;
    c.change(look);
    // A new object for each case keeps an earlier answer from reaching the next one.
    posix::WriteAccess access;
    EXPECT_EQ(access.foresee(look, file), c.foreseen);
  }
}

}  // namespace
}  // namespace marlowen::testing
