#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/system.h"

namespace marlowen::posix {

// The one rule the program adds to the system's: a file whose mode has no write bit is
// read-only for every user, root included, as the DOS read-only attribute is.
inline bool hasNoWriteBit(mode_t mode) {
  return (mode & 0222) == 0;
}

// An open file descriptor as the program's File; closed with the object.
class PosixFile final : public File {
 public:
  // `openForWriting`: the descriptor was opened with O_RDWR; `appending`: with O_APPEND too.
  PosixFile(int descriptor, bool openForWriting, bool appending = false)
      : descriptor_(descriptor), openForWriting_(openForWriting), appending_(appending) {}
  ~PosixFile() override;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::string readAt(std::int64_t offset, std::size_t count) override;
  std::size_t readInto(std::int64_t offset, std::span<char> into) override;
  void writeAt(std::int64_t offset, std::string_view bytes) override;
  void append(std::string_view bytes) override;
  std::int64_t length() override;
  void setLength(std::int64_t newLength) override;
  WriteAccess writeAccess() override;
  FileIdentity identity() override;
  // Whether it is a regular file, not a FIFO or a device: only those are written or flushed.
  bool isRegular();
  void flush() override;
  void close() override;

 private:
  // fstat of the descriptor, asked once and again only after this file has changed it: one
  // answer serves the length, the write access and the identity.
  struct stat status();
  // Turns the descriptor's O_APPEND on or off: with it, every write goes to the end (on Linux a
  // pwrite too).
  void setAppending(bool appending);
  // Writes all of `bytes` with `put` (one write call, which returns what ::write does).
  template <typename Put>
  void writeAll(std::string_view bytes, Put put);

  int descriptor_;
  bool openForWriting_;
  bool appending_;
  std::optional<struct stat> status_;
};

// The identity of the file `status` describes. The change time is POSIX's st_ctim; macOS
// names it st_ctimespec.
inline FileIdentity fileIdentityOf(const struct stat& status) {
#ifdef __APPLE__
  const struct timespec& changed = status.st_ctimespec;
#else
  const struct timespec& changed = status.st_ctim;
#endif
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::int64_t>(changed.tv_sec) * 1000000000 + changed.tv_nsec};
}

// The identity of the folder `status` describes.
inline FolderIdentity folderIdentityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace marlowen::posix
