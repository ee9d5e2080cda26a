#include "common/win32/win32_file.h"

#include <windows.h>

#include <algorithm>

#include "common/win32/error_mapping.h"

namespace marlowen::win32 {
namespace {

// The offset 0xFFFFFFFF:0xFFFFFFFF writes at the end of the file as it stands at that moment,
// as a handle opened for appending only would: two runs' lines follow each other, never overlap.
constexpr std::int64_t endOfFile = -1;

OVERLAPPED at(std::int64_t offset) {
  OVERLAPPED position{};
  const auto value = static_cast<std::uint64_t>(offset);
  position.Offset = static_cast<DWORD>(value & 0xFFFFFFFFU);
  position.OffsetHigh = static_cast<DWORD>(value >> 32);
  return position;
}

// All of `bytes` from `offset`, or at the end of the file, in as many writes as it takes.
void writeWhole(HANDLE handle, std::int64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED position =
        at(offset == endOfFile ? endOfFile : offset + static_cast<std::int64_t>(done));
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 0x7FFFFFFF));
    DWORD written = 0;
    if (WriteFile(handle, bytes.data() + done, piece, &written, &position) == 0) {
      throwLastError();
    }
    if (written == 0) {
      throw RunError(ErrorNumber::diskFull);
    }
    done += written;
  }
}

}  // namespace

Win32File::~Win32File() {
  if (handle_ != nullptr) {
    static_cast<void>(CloseHandle(handle_));
  }
}

// One positioned read: a short read of a disk file is its end.
std::string Win32File::readAt(std::int64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  OVERLAPPED position = at(offset);
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, 0x7FFFFFFF));
  if (ReadFile(handle_, bytes.data(), wanted, &got, &position) == 0) {
    const DWORD error = GetLastError();
    // A read that starts at or beyond the end fails this way: it is a read of no bytes.
    if (error != ERROR_HANDLE_EOF) {
      throwError(error);
    }
    got = 0;
  }
  bytes.resize(got);
  return bytes;
}

void Win32File::writeAt(std::int64_t offset, std::string_view bytes) {
  if (const WriteAccess access = writeAccess(); access != WriteAccess::granted) {
    throw RunError(writeRefusalOf(access));
  }
  try {
    writeWhole(handle_, offset, bytes);
  } catch (const RunError&) {
    length_ = -1;  // Part of it may have been written: learnt again when asked.
    throw;
  }
  if (length_ >= 0) {
    length_ = std::max<std::int64_t>(length_, offset + static_cast<std::int64_t>(bytes.size()));
  }
}

void Win32File::append(std::string_view bytes) {
  if (const WriteAccess access = writeAccess(); access != WriteAccess::granted) {
    throw RunError(writeRefusalOf(access));
  }
  // Another program may have made the file longer: the length is learnt again when asked.
  length_ = -1;
  writeWhole(handle_, endOfFile, bytes);
}

std::int64_t Win32File::length() {
  if (length_ < 0) {
    readStatus();
  }
  return length_;
}

void Win32File::setLength(std::int64_t newLength) {
  LARGE_INTEGER position{};
  position.QuadPart = newLength;
  if (SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) == 0) {
    throwLastError();
  }
  if (SetEndOfFile(handle_) == 0) {
    throwLastError();
  }
  length_ = newLength;
}

WriteAccess Win32File::writeAccess() {
  if (!openForWriting_) {
    return refusal_ == ErrorNumber::permissionDenied ? WriteAccess::heldElsewhere
                                                     : WriteAccess::readOnly;
  }
  if (length_ < 0) {
    readStatus();
  }
  return (attributes_ & FILE_ATTRIBUTE_READONLY) == 0 ? WriteAccess::granted
                                                      : WriteAccess::readOnly;
}

FileIdentity Win32File::identity() {
  if (length_ < 0) {
    readStatus();
  }
  return identity_;
}

bool Win32File::isReparsePoint() const {
  if (length_ < 0) {
    readStatus();
  }
  return (attributes_ & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void Win32File::deleteWhenClosed() {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof disposition) ==
      0) {
    throwLastError();
  }
}

void Win32File::flush() {
  if (FlushFileBuffers(handle_) == 0) {
    throwLastError();
  }
}

void Win32File::close() {
  void* const handle = handle_;
  handle_ = nullptr;
  if (CloseHandle(handle) == 0) {
    throwLastError();
  }
}

void Win32File::readStatus() const {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle_, &information) == 0) {
    throwLastError();
  }
  attributes_ = information.dwFileAttributes;
  // NTFS gives a file index anew with a new sequence number; Wine gives the inode, which ext4
  // may give the next file made: the last write tells them apart.
  identity_ = {
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
      static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
          information.ftLastWriteTime.dwLowDateTime)};
  length_ = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
}

}  // namespace marlowen::win32
