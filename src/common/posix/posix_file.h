#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/system.h"

namespace marlowen::posix {

// DOS read-only: no write bit for anyone, whoever runs the program (root included).
inline bool hasNoWriteBit(mode_t mode) {
  return (mode & 0222) == 0;
}

// An open file descriptor as the program's File; closed with the object.
class PosixFile final : public File {
 public:
  PosixFile(int descriptor, bool writable) : descriptor_(descriptor), writable_(writable) {}
  ~PosixFile() override;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::string readAt(std::int64_t offset, std::size_t count) override;
  void writeAt(std::int64_t offset, std::string_view bytes) override;
  std::int64_t length() override;
  void setLength(std::int64_t newLength) override;
  bool writable() const override { return writable_; }

  bool readOnlyMode() { return hasNoWriteBit(readStatus()); }
  void forbidWrites() { writable_ = false; }

 private:
  // One fstat serves both the read-only test at opening and the length; the length is then
  // kept up to date by this file's own writes.
  mode_t readStatus();

  int descriptor_;
  bool writable_;
  std::int64_t length_ = -1;
};

}  // namespace marlowen::posix
