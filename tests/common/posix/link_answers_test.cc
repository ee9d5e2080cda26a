// How each system answers an open with O_NOFOLLOW of a link: every answer is a link refused
// like a read-only file (75), so that lines and marks land only in the files themselves.
// Only Linux's answer is seen on this machine; the others are the ones their kernels give.
#include <gtest/gtest.h>

#include <cerrno>

#include "common/posix/error_mapping.h"
#include "support/fails_with.h"

namespace marlowen::posix {
namespace {

using testing::failsWith;

TEST(throwLinkOrErrorFor, RefusesALinkHoweverTheSystemSaysIt) {
  struct Case {
    const char* system;
    int answer;
  };
  const Case cases[] = {
      {"Linux, macOS, OpenBSD", ELOOP},
      {"FreeBSD, DragonFly", EMLINK},
#ifdef EFTYPE
      {"NetBSD", EFTYPE},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    EXPECT_THAT([&] { throwLinkOrErrorFor(c.answer); },
                failsWith(ErrorNumber::pathFileAccessError));
  }
  // Not a link: the error it is.
  EXPECT_THAT([] { throwLinkOrErrorFor(ENOENT); }, failsWith(ErrorNumber::fileNotFound));
  EXPECT_THAT([] { throwLinkOrErrorFor(ENOSPC); }, failsWith(ErrorNumber::diskFull));
}

}  // namespace
}  // namespace marlowen::posix
