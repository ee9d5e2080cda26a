#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/system.h"

namespace marlowen::win32 {

// An open file handle as the program's File; closed with the object.
class Win32File final : public File {
 public:
  // `handle`: a HANDLE from CreateFileA. `openForWriting`: the handle allows writes; the file's
  // read-only attribute may still forbid them. `refusal`: the error of a write to a file not
  // opened for writing.
  Win32File(void* handle, bool openForWriting,
            ErrorNumber refusal = ErrorNumber::pathFileAccessError)
      : handle_(handle), openForWriting_(openForWriting), refusal_(refusal) {}
  ~Win32File() override;
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::string readAt(std::int64_t offset, std::size_t count) override;
  void writeAt(std::int64_t offset, std::string_view bytes) override;
  void append(std::string_view bytes) override;
  std::int64_t length() override;
  void setLength(std::int64_t newLength) override;
  WriteAccess writeAccess() override;
  FileIdentity identity() override;
  void flush() override;
  void close() override;

  // True when the name opened is a link or another reparse point, not the file itself.
  bool isReparsePoint() const;
  // Deletes the file, this file whatever its name is by then, when the handle is closed; the
  // handle must have been opened with DELETE access.
  void deleteWhenClosed();

 private:
  // One GetFileInformationByHandle, made only when the attributes or the length are first asked
  // for, serves both; the length is then kept up to date by this file's own writes. A message
  // that is skipped after its first bytes never needs it.
  void readStatus() const;

  void* handle_;
  bool openForWriting_;
  ErrorNumber refusal_;
  mutable std::uint32_t attributes_ = 0;
  mutable std::int64_t length_ = -1;
  mutable FileIdentity identity_;
};

}  // namespace marlowen::win32
