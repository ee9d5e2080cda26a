#include "common/posix/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <utility>

#include "common/posix/error_mapping.h"

namespace marlowen::posix {
namespace {

// One block the size of a PosixFile, given back by the thread when it ends.
struct SpareBlock {
  void* block = nullptr;
  SpareBlock() = default;
  SpareBlock(const SpareBlock&) = delete;
  SpareBlock& operator=(const SpareBlock&) = delete;
  ~SpareBlock() { ::operator delete(block); }
};
thread_local SpareBlock spare;

}  // namespace

void* PosixFile::operator new(std::size_t size) {
  if (spare.block != nullptr) {
    return std::exchange(spare.block, nullptr);
  }
  return ::operator new(size);
}

void PosixFile::operator delete(void* block) noexcept {
  if (spare.block == nullptr) {
    spare.block = block;
    return;
  }
  ::operator delete(block);
}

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

template <typename Put>
void PosixFile::writeAll(std::string_view bytes, Put put) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t result = put(bytes.substr(done), done);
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

void PosixFile::writeAt(std::int64_t offset, std::string_view bytes) {
  if (!writable()) {
    throw RunError(ErrorNumber::pathFileAccessError);
  }
  if (appending_) {
    setAppending(false);
  }
  writeAll(bytes, [this, offset](std::string_view rest, std::size_t done) {
    const ssize_t result = ::pwrite(descriptor_, rest.data(), rest.size(),
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (result > 0 && length_ >= 0) {
      length_ = std::max<std::int64_t>(
          length_, offset + static_cast<std::int64_t>(done) + static_cast<std::int64_t>(result));
    }
    return result;
  });
}

// The system makes each write of an O_APPEND descriptor land at the end as the file stands
// then, with no other write in between: two runs' lines can follow each other, never overlap.
void PosixFile::append(std::string_view bytes) {
  if (!writable()) {
    throw RunError(ErrorNumber::pathFileAccessError);
  }
  if (!appending_) {
    setAppending(true);
  }
  // Another program may have made the file longer: the length is learnt again when asked.
  length_ = -1;
  writeAll(bytes, [this](std::string_view rest, std::size_t /*done*/) {
    return ::write(descriptor_, rest.data(), rest.size());
  });
}

void PosixFile::setAppending(bool appending) {
  // The descriptor's other status flags are all off: the program opens files without them.
  if (::fcntl(descriptor_, F_SETFL, appending ? O_APPEND : 0) != 0) {
    const int error = errno;
    throwErrorFor(error);
  }
  appending_ = appending;
}

std::int64_t PosixFile::length() {
  if (length_ < 0) {
    readStatus();
  }
  return length_;
}

void PosixFile::setLength(std::int64_t newLength) {
  if (::ftruncate(descriptor_, static_cast<off_t>(newLength)) != 0) {
    const int error = errno;
    throwErrorFor(error);
  }
  length_ = newLength;
}

bool PosixFile::writable() const {
  if (length_ < 0) {
    readStatus();
  }
  return mayWrite_ && !hasNoWriteBit(mode_);
}

void PosixFile::flush() {
  int result = 0;
  int error = 0;
  do {
    result = ::fdatasync(descriptor_);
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
    // Not retried on EINTR: on Linux the descriptor is gone whatever close returns.
    if (error != EINTR) {
      throwErrorFor(error);
    }
  }
}

void PosixFile::readStatus() const {
  struct statx look {};
  constexpr unsigned wanted =
      STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_SIZE | STATX_MNT_ID;
  if (::statx(descriptor_, "", AT_EMPTY_PATH, wanted, &look) != 0) {
    const int error = errno;
    throwErrorFor(error);
  }
  mode_ = look.stx_mode;
  length_ = static_cast<std::int64_t>(look.stx_size);
  if (access_ != nullptr) {
    // No name left: deleted by another program since it was opened.
    vanished_ = look.stx_nlink == 0;
    mayWrite_ = !vanished_ && opensForWriting(look);
  }
}

// As an open for writing decides: foreseen from the look where it can be, else tried.
bool PosixFile::opensForWriting(const struct statx& look) const {
  if (knownToRefuseWrites(look)) {
    return false;
  }
  if (const std::optional<int> foreseen = access_->foresee(look, path_)) {
    return *foreseen == 0;
  }
  const int trial = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  const int error = trial < 0 ? errno : 0;
  if (trial >= 0) {
    static_cast<void>(::close(trial));
    return true;
  }
  if (error == EACCES || error == EPERM || error == EROFS) {
    return false;
  }
  if (error == ENOENT) {
    vanished_ = true;  // Deleted by another program since it was opened.
    return false;
  }
  throwErrorFor(error);
}

}  // namespace marlowen::posix
