#include "common/posix/posix_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/posix/error_mapping.h"

namespace marlowen::posix {

// A 32-bit off_t would make files of 2 GiB and more, and some listings, fail with EOVERFLOW.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

PosixFile::~PosixFile() {
  if (descriptor_ >= 0) {
    static_cast<void>(::close(descriptor_));
  }
}

std::string PosixFile::readAt(std::int64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  bytes.resize(readInto(offset, bytes));
  return bytes;
}

// One read: a short read of a regular file is its end.
std::size_t PosixFile::readInto(std::int64_t offset, std::span<char> into) {
  ssize_t got = 0;
  int error = 0;
  do {
    got = ::pread(descriptor_, into.data(), into.size(), static_cast<off_t>(offset));
    error = got < 0 ? errno : 0;
  } while (error == EINTR);
  if (got < 0) {
    throwErrorFor(error);
  }
  return static_cast<std::size_t>(got);
}

void PosixFile::writeAt(std::int64_t offset, std::string_view bytes) {
  if (!openForWriting_) {
    throw RunError(ErrorNumber::pathFileAccessError);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t result = ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
    const int error = result < 0 ? errno : 0;
    if (error == EINTR) {
      continue;
    }
    if (result < 0) {
      throwErrorFor(error);
    }
    if (result == 0) {
      throw RunError(ErrorNumber::diskFull);
    }
    done += static_cast<std::size_t>(result);
  }
}

std::int64_t PosixFile::length() {
  return static_cast<std::int64_t>(status().st_size);
}

void PosixFile::setLength(std::int64_t newLength) {
  if (::ftruncate(descriptor_, static_cast<off_t>(newLength)) != 0) {
    const int error = errno;
    throwErrorFor(error);
  }
}

bool PosixFile::writable() {
  return openForWriting_ && !hasNoWriteBit(status().st_mode);
}

// fdatasync is POSIX, but not every system has it (macOS before 10.14 offers only fsync);
// where it is missing fsync does the same and a little more.
void PosixFile::flush() {
  int result = 0;
  int error = 0;
  do {
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    result = ::fdatasync(descriptor_);
#else
    result = ::fsync(descriptor_);
#endif
    error = result != 0 ? errno : 0;
  } while (error == EINTR);
  if (result != 0) {
    throwErrorFor(error);
  }
}

void PosixFile::close() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) {
    const int error = errno;
    // Not retried on EINTR: on Linux and the BSDs the descriptor is gone whatever close returns.
    if (error != EINTR) {
      throwErrorFor(error);
    }
  }
}

struct stat PosixFile::status() const {
  struct stat look {};
  if (::fstat(descriptor_, &look) != 0) {
    const int error = errno;
    throwErrorFor(error);
  }
  return look;
}

}  // namespace marlowen::posix
