#include "common/posix/posix_file.h"

#include <fcntl.h>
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
  } while (meansInterrupted(error));
  if (got < 0) {
    throwErrorFor(error);
  }
  return static_cast<std::size_t>(got);
}

template <typename Put>
void PosixFile::writeAll(std::string_view bytes, Put put) {
  status_.reset();  // Its length and times change.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t result = put(bytes.substr(done), done);
    const int error = result < 0 ? errno : 0;
    if (meansInterrupted(error)) {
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

void PosixFile::writeAt(std::int64_t offset, std::string_view bytes) {
  if (!openForWriting_) {
    throw RunError(ErrorNumber::pathFileAccessError);
  }
  if (appending_) {
    setAppending(false);
  }
  writeAll(bytes, [this, offset](std::string_view rest, std::size_t done) {
    return ::pwrite(descriptor_, rest.data(), rest.size(),
                    static_cast<off_t>(offset) + static_cast<off_t>(done));
  });
}

// The system makes each write of an O_APPEND descriptor land at the end as the file stands
// then, with no other write in between: two runs' lines can follow each other, never overlap.
void PosixFile::append(std::string_view bytes) {
  if (!openForWriting_) {
    throw RunError(ErrorNumber::pathFileAccessError);
  }
  if (!appending_) {
    setAppending(true);
  }
  writeAll(bytes, [this](std::string_view rest, std::size_t /*done*/) {
    return ::write(descriptor_, rest.data(), rest.size());
  });
}

void PosixFile::setAppending(bool appending) {
  // The descriptor's other status flag, O_NONBLOCK, only kept its open from waiting (a regular
  // file never waits): it may go.
  if (::fcntl(descriptor_, F_SETFL, appending ? O_APPEND : 0) != 0) {
    const int error = errno;
    throwErrorFor(error);
  }
  appending_ = appending;
}

std::int64_t PosixFile::length() {
  return static_cast<std::int64_t>(status().st_size);
}

void PosixFile::setLength(std::int64_t newLength) {
  status_.reset();
  if (::ftruncate(descriptor_, static_cast<off_t>(newLength)) != 0) {
    const int error = errno;
    throwErrorFor(error);
  }
}

// A file deleted while open keeps its data but has no name left.
WriteAccess PosixFile::writeAccess() {
  const struct stat look = status();
  if (look.st_nlink == 0) {
    return WriteAccess::vanished;
  }
  if (!openForWriting_ || !S_ISREG(look.st_mode) || hasNoWriteBit(look.st_mode)) {
    return WriteAccess::readOnly;
  }
  return WriteAccess::granted;
}

bool PosixFile::isRegular() {
  return S_ISREG(status().st_mode);
}

FileIdentity PosixFile::identity() {
  return fileIdentityOf(status());
}

// fdatasync is POSIX, but not every system has it (macOS before 10.14 offers only fsync), and
// not every system takes it on every descriptor (NetBSD refuses one not open for writing with
// EBADF, Linux a file that cannot be synced so with EINVAL): fsync then does the same and a
// little more.
void PosixFile::flush() {
  int result = 0;
  int error = 0;
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
  do {
    result = ::fdatasync(descriptor_);
    error = result != 0 ? errno : 0;
  } while (meansInterrupted(error));
  if (result == 0 || !meansSyncRefused(error)) {
    if (result != 0) {
      throwErrorFor(error);
    }
    return;
  }
#endif
  do {
    result = ::fsync(descriptor_);
    error = result != 0 ? errno : 0;
  } while (meansInterrupted(error));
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
    if (!meansInterrupted(error)) {
      throwErrorFor(error);
    }
  }
}

struct stat PosixFile::status() {
  if (!status_) {
    struct stat look {};
    if (::fstat(descriptor_, &look) != 0) {
      const int error = errno;
      throwErrorFor(error);
    }
    status_ = look;
  }
  return *status_;
}

}  // namespace marlowen::posix
