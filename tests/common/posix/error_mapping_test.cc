// errno values as the program reports them.
#include "common/posix/error_mapping.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/fails_with.h"

namespace marlowen::posix {
namespace {

// Holds errorNumberFor and throwErrorFor to the same table, so that the number returned and the
// number thrown cannot drift apart.
TEST(errorNumberFor, MapsEachErrnoToItsRunTimeError) {
  struct Case {
    int errnoValue;
    ErrorNumber number;
  };
  // Several errno values share one error, so the original value cannot be recovered from the
  // number. A missing name gives fileNotFound here, while a file standing where a folder is needed
  // gives pathNotFound. The value 0, which stands for no error at all, still gets a number:
  // deviceIoError.
  const Case cases[] = {
      {ENOENT, ErrorNumber::fileNotFound},
      {ENOTDIR, ErrorNumber::pathNotFound},
      {ENAMETOOLONG, ErrorNumber::pathNotFound},
      {ELOOP, ErrorNumber::pathNotFound},
      {EACCES, ErrorNumber::pathFileAccessError},
      {EPERM, ErrorNumber::pathFileAccessError},
      {EISDIR, ErrorNumber::pathFileAccessError},
      {EROFS, ErrorNumber::permissionDenied},
      {EBUSY, ErrorNumber::permissionDenied},
      {ETXTBSY, ErrorNumber::permissionDenied},
      {EAGAIN, ErrorNumber::permissionDenied},
      {ENOSPC, ErrorNumber::diskFull},
      {EDQUOT, ErrorNumber::diskFull},
      {EFBIG, ErrorNumber::diskFull},
      {ENOMEM, ErrorNumber::outOfMemory},
      {EIO, ErrorNumber::deviceIoError},
      {EBADF, ErrorNumber::deviceIoError},
      {0, ErrorNumber::deviceIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errnoValue);
    EXPECT_EQ(errorNumberFor(c.errnoValue), c.number);
    // The call sits in a lambda because the matcher has to run it itself to catch what it throws.
    EXPECT_THAT([&] { throwErrorFor(c.errnoValue); }, marlowen::testing::failsWith(c.number));
  }
}

}  // namespace
}  // namespace marlowen::posix
