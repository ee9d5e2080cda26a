#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/posix/write_access.h"
#include "common/system.h"

namespace marlowen::posix {

// DOS read-only: no write bit for anyone, whoever runs the program (root included).
inline bool hasNoWriteBit(mode_t mode) {
  return (mode & 0222) == 0;
}

// An open file descriptor as the program's File; closed with the object.
class PosixFile final : public File {
 public:
  // `openForWriting`: the descriptor allows writes; the file's mode may still forbid them.
  PosixFile(int descriptor, bool openForWriting)
      : descriptor_(descriptor), mayWrite_(openForWriting) {}
  // A descriptor for reading only, of the file at `path`: writable() tells whether the file
  // could be opened for writing, foreseen by `access` or else asked of the system.
  PosixFile(int descriptor, std::string path, WriteAccess& access)
      : descriptor_(descriptor), mayWrite_(false), path_(std::move(path)), access_(&access) {}
  ~PosixFile() override;
  // A run opens and closes a file or two per message, one after another: the last block freed
  // is kept for the next file object of the same thread, which saves the heap's bookkeeping
  // (a tenth of the work of skipping a message).
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::string readAt(std::int64_t offset, std::size_t count) override;
  std::size_t readInto(std::int64_t offset, std::span<char> into) override;
  void writeAt(std::int64_t offset, std::string_view bytes) override;
  void append(std::string_view bytes) override;
  std::int64_t length() override;
  void setLength(std::int64_t newLength) override;
  bool writable() const override;
  bool vanished() const override { return vanished_; }
  void flush() override;
  void close() override;

 private:
  // One look at the open file, made only when the mode or the length is first asked for,
  // serves both (and the write access of a file opened for reading); the length is then kept
  // up to date by this file's own writes. A message that is skipped after its first bytes
  // never needs it.
  void readStatus() const;
  bool opensForWriting(const struct statx& look) const;
  // Turns the descriptor's O_APPEND on or off: with it, every write goes to the end (on Linux a
  // pwrite too).
  void setAppending(bool appending);
  // Writes all of `bytes` with `put` (one write call, which returns what ::write does).
  template <typename Put>
  void writeAll(std::string_view bytes, Put put);

  int descriptor_;
  mutable bool mayWrite_;
  std::string path_;
  WriteAccess* access_ = nullptr;
  mutable mode_t mode_ = 0;
  mutable std::int64_t length_ = -1;
  mutable bool vanished_ = false;
  bool appending_ = false;
};

}  // namespace marlowen::posix
