// clang-format off
#include <windows.h>
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/letter_case.h"
#include "common/publish_temporary.h"
#include "common/system.h"
#include "common/win32/error_mapping.h"
#include "common/win32/win32_console.h"
#include "common/win32/win32_file.h"
#include "common/win32/win32_paths.h"

namespace marlowen {
namespace {

using win32::throwError;
using win32::throwLastError;

// "*" and the extension, for FindFirstFileEx. Optimising for 32-bit Windows, g++ 12 warns of a
// copy of 2 GB that overlaps itself inside the inlined std::string operator+ (its overlap test
// in _M_replace): no such copy can happen, it is the false -Wrestrict g++ 12 is known to give
// for a literal plus a string. Off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string searchPattern(std::string_view extension) {
  return "*" + std::string(extension);
}
#pragma GCC diagnostic pop

// The names that a search for `pattern` finds and `keep` accepts. A search that finds nothing
// at all hands its error to `nothingFound`, which throws or, for an empty listing, returns.
template <typename Keep, typename NothingFound>
std::vector<std::string> findNames(const std::string& pattern, const Keep& keep,
                                   const NothingFound& nothingFound) {
  WIN32_FIND_DATAA found{};
  const HANDLE search =
      FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  std::vector<std::string> names;
  if (search == INVALID_HANDLE_VALUE) {
    nothingFound(GetLastError());
    return names;
  }
  DWORD error = ERROR_SUCCESS;
  do {
    if (keep(found)) {
      names.emplace_back(found.cFileName);
    }
    if (FindNextFileA(search, &found) == 0) {
      error = GetLastError();
    }
  } while (error == ERROR_SUCCESS);
  if (FindClose(search) == 0 && error == ERROR_NO_MORE_FILES) {
    error = GetLastError();
  }
  if (error != ERROR_NO_MORE_FILES) {
    throwError(error);
  }
  return names;
}

// A named mutex in the Global\ namespace, named from the folder's identity, so that runs in
// every session (a scheduled task, a sysop's window) share it. Windows frees it when its holder
// ends, however it ends (the next taker sees it abandoned, and has it all the same).
class Win32FolderLock final : public FolderLock {
 public:
  Win32FolderLock(HANDLE mutex, FolderIdentity identity, const ConsoleOutput& output)
      : mutex_(mutex), identity_(identity), output_(output) {}
  ~Win32FolderLock() override {
    if (held_) {
      release();
    }
    static_cast<void>(CloseHandle(mutex_));
  }
  Win32FolderLock(const Win32FolderLock&) = delete;
  Win32FolderLock& operator=(const Win32FolderLock&) = delete;

  FolderIdentity identity() const override { return identity_; }

  LockOutcome take(bool wait) override {
    // Waited for in short steps, so that Ctrl-C ends the wait as it ends the run.
    constexpr DWORD step = 100;
    for (;;) {
      const DWORD result = WaitForSingleObject(mutex_, wait ? step : 0);
      if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
        held_ = true;
        return LockOutcome::taken;
      }
      if (result != WAIT_TIMEOUT) {
        return LockOutcome::unavailable;  // No lock to be had: go on without.
      }
      if (!wait) {
        return LockOutcome::busy;
      }
      if (output_.breakRequested()) {
        throw BreakRequest{};
      }
    }
  }

  void release() override {
    static_cast<void>(ReleaseMutex(mutex_));
    held_ = false;
  }

 private:
  HANDLE mutex_;
  FolderIdentity identity_;
  const ConsoleOutput& output_;
  bool held_ = false;
};

// Names reach the system as given: Windows compares them without regard to letter case itself,
// so NameCase needs nothing here.
class Win32System final : public System {
 public:
  Win32System() : console_(output_) {
    // The A functions then take and give file names in the OEM code page, as DOS did, so a
    // message subject in code page 437 or 850 names the right file.
    SetFileApisToOEM();
  }

  std::string commandTail() override {
    if (!output_.breakHandlerInstalled()) {
      // Without it, Ctrl-C would kill the run half-way through a file.
      throw RunError(ErrorNumber::deviceIoError);
    }
    return win32::oemBytes(win32::commandTailOf(GetCommandLineW()));
  }

  // Selecting a drive makes its own current directory (the one it last had) the current one.
  void selectDrive(char letter) override {
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
      throw RunError(ErrorNumber::illegalFunctionCall);
    }
    const std::string root{letter, ':', '\\'};
    const UINT type = GetDriveTypeA(root.c_str());
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) {
      throw RunError(ErrorNumber::illegalFunctionCall);
    }
    if (SetCurrentDirectoryA(root.substr(0, 2).c_str()) == 0) {
      throwLastError();
    }
  }

  void changeDirectory(std::string_view path) override {
    if (path.empty() || path.find_first_of("*?") != std::string_view::npos) {
      throw RunError(ErrorNumber::pathNotFound);
    }
    if (SetCurrentDirectoryA(std::string(path).c_str()) == 0) {
      throw RunError(ErrorNumber::pathNotFound);
    }
  }

  // The pattern also matches names whose 8.3 short name ends in the extension (x.msgold has
  // the short name X~1.MSG), so every long name is checked again.
  std::vector<std::string> listFiles(std::string_view extension) override {
    return findNames(
        searchPattern(extension),
        [extension](const WIN32_FIND_DATAA& found) {
          return hasListedName(found.cFileName, extension) &&
                 isOrdinaryFile(found.dwFileAttributes);
        },
        [](DWORD error) {
          if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
            throwError(error);
          }
        });
  }

  std::unique_ptr<File> openFile(std::string_view path, OpenMode mode,
                                 NameCase /*nameCase*/) override {
    const std::string name(path);
    return mode == OpenMode::updateOrRead ? openForUpdateOrRead(name) : openForUpdateOrCreate(name);
  }

  // DeleteFileA takes "*" and "?" as the characters of a name that cannot exist, never as
  // wildcards; a read-only file or a folder is refused with "access denied".
  DeleteOutcome deleteFile(std::string_view path, NameCase /*nameCase*/) override {
    if (DeleteFileA(std::string(path).c_str()) != 0) {
      return DeleteOutcome::deleted;
    }
    const DWORD error = GetLastError();
    if (win32::meansNotThere(error)) {
      return DeleteOutcome::notThere;
    }
    throwError(error);
  }

  // Windows deletes by handle: the file opened is the file compared and the file deleted.
  DeleteOutcome deleteFileRead(const FileAtName& wanted) override {
    const HANDLE handle =
        CreateFileA(wanted.path.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (win32::meansNotThere(error)) {
        return DeleteOutcome::notThere;
      }
      throwError(error);
    }
    win32::Win32File file(handle, false);
    if (file.isReparsePoint() || file.identity() != wanted.identity) {
      return DeleteOutcome::otherFile;
    }
    // A read-only file is refused here as DeleteFileA refuses it.
    file.deleteWhenClosed();
    file.close();
    return DeleteOutcome::deleted;
  }

  // One file after the other: FlushFileBuffers on NTFS waits little, and the files are few.
  void flushFiles(const std::vector<std::string>& paths) override {
    forEachFile(paths, [](const std::string& name) {
      // Flushing needs a handle that may write; the others' reads and writes may go on.
      const HANDLE handle =
          CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (win32::meansNotThere(error)) {
          return;  // Taken by the mailer since: nothing left to flush.
        }
        throwError(error);
      }
      win32::Win32File file(handle, false);
      file.flush();
      file.close();
    });
  }

  void writeToFiles(const std::vector<FileAtName>& files, std::int64_t offset,
                    std::string_view bytes) override {
    forEachFile(files, [offset, bytes](const FileAtName& wanted) {
      const HANDLE handle = open(wanted.path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (win32::meansNotThere(error)) {
          return;  // Deleted since it was read: nothing to write.
        }
        throwError(error);
      }
      win32::Win32File file(handle, true);
      if (file.isReparsePoint()) {
        throw RunError(ErrorNumber::pathFileAccessError);
      }
      // Another file written under the name since is no converted message: the next run reads
      // it. The handle shares reading only, so the file cannot change hands while it is written.
      if (file.identity() != wanted.identity) {
        return;
      }
      file.writeAt(offset, bytes);
      file.close();
    });
  }

  // NTFS keeps a folder's names in its journal: only a missing folder is to be told.
  void flushFolder(std::string_view path) override {
    // "C:" is the drive's current directory.
    const std::string name = path.empty() ? std::string(".") : std::string(path);
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (win32::meansNotThere(error)) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwError(error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      throw RunError(ErrorNumber::pathNotFound);
    }
  }

  std::unique_ptr<FolderLock> folderLock(std::string_view path) override {
    // "C:" is the drive's current directory.
    const std::string name = path.empty() ? std::string(".") : std::string(path);
    const HANDLE folder =
        CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
      return nullptr;  // Missing: the run's own use of it tells.
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL looked = GetFileInformationByHandle(folder, &information);
    static_cast<void>(CloseHandle(folder));
    if (looked == 0 || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return nullptr;
    }
    const FolderIdentity identity{
        information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    std::array<wchar_t, 64> mutexName{};
    static_cast<void>(std::swprintf(mutexName.data(), mutexName.size(),
                                    L"Global\\marlowen-%08llx-%016llx",
                                    static_cast<unsigned long long>(identity.volume),
                                    static_cast<unsigned long long>(identity.file)));
    // Every user may take it: a task run as another user must wait for it too.
    SECURITY_DESCRIPTOR openToAll{};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &openToAll, FALSE};
    if (InitializeSecurityDescriptor(&openToAll, SECURITY_DESCRIPTOR_REVISION) == 0 ||
        SetSecurityDescriptorDacl(&openToAll, TRUE, nullptr, FALSE) == 0) {
      return nullptr;
    }
    const HANDLE mutex = CreateMutexW(&attributes, FALSE, mutexName.data());
    if (mutex == nullptr) {
      return nullptr;  // No lock to be had: go on without.
    }
    return std::make_unique<Win32FolderLock>(mutex, identity, output_);
  }

  std::vector<std::string> arguments() override {
    if (!output_.breakHandlerInstalled()) {
      throw RunError(ErrorNumber::deviceIoError);
    }
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
      throwLastError();
    }
    std::vector<std::string> arguments;
    for (int index = 1; index < count; ++index) {
      arguments.push_back(win32::oemBytes(words[index]));
    }
    static_cast<void>(LocalFree(words));
    return arguments;
  }

  std::vector<std::string> listFolder(std::string_view path) override {
    return findNames((path.empty() ? std::string(".") : std::string(path)) + "\\*",
                     [](const WIN32_FIND_DATAA& found) {
                       constexpr DWORD leftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                                                 FILE_ATTRIBUTE_REPARSE_POINT;
                       return (found.dwFileAttributes & leftOut) == 0;
                     },
                     [](DWORD error) {
                       if (win32::meansNotThere(error)) {
                         throw RunError(ErrorNumber::pathNotFound);
                       }
                       throwError(error);
                     });
  }

  void createFolder(std::string_view path) override {
    if (CreateDirectoryA(std::string(path).c_str(), nullptr) != 0) {
      return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
      return;
    }
    if (win32::meansNotThere(error)) {
      throw RunError(ErrorNumber::pathNotFound);
    }
    throwError(error);
  }

  CreateOutcome createExclusive(std::string_view path) override {
    const HANDLE handle = CreateFileA(std::string(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return refusedCreation(GetLastError());
    }
    win32::Win32File file(handle, true);
    file.close();
    return CreateOutcome::created;
  }

  // Written under a name of its own beside it, forced to disk, then moved to its name without
  // replacing anything: no reader ever sees the file empty or half written.
  CreateOutcome publishFile(std::string_view path, std::string_view bytes) override {
    const std::string target(path);
    const std::string temporary = publishTemporaryOf(target, "\\/:");
    static_cast<void>(DeleteFileA(temporary.c_str()));
    const HANDLE handle = CreateFileA(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (win32::meansNotThere(error)) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwError(error);
    }
    {
      win32::Win32File file(handle, true);
      try {
        file.append(bytes);
        file.flush();
        file.close();
      } catch (const RunError&) {
        static_cast<void>(DeleteFileA(temporary.c_str()));
        throw;
      }
    }
    if (MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
      return CreateOutcome::created;
    }
    const DWORD error = GetLastError();
    static_cast<void>(DeleteFileA(temporary.c_str()));
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return CreateOutcome::nameTaken;
    }
    throwError(error);
  }

  std::optional<std::chrono::system_clock::time_point> modifiedTime(
      std::string_view path) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExA(std::string(path).c_str(), GetFileExInfoStandard, &data) == 0) {
      const DWORD error = GetLastError();
      if (win32::meansNotThere(error)) {
        return std::nullopt;
      }
      throwError(error);
    }
    // FILETIME counts 100 ns from 1601; the system clock, seconds from 1970.
    constexpr std::uint64_t from1601To1970 = 116444736000000000ULL;
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    const auto seconds = static_cast<std::time_t>((ticks - from1601To1970) / 10000000ULL);
    return std::chrono::system_clock::from_time_t(seconds);
  }

  std::optional<std::string> realPath(std::string_view path) override {
    const std::string name(path);
    std::array<char, MAX_PATH * 4> full{};
    const DWORD length =
        GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) {
      return std::nullopt;
    }
    const DWORD attributes = GetFileAttributesA(full.data());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return std::nullopt;
    }
    return std::string(full.data(), length);
  }

  std::string_view textLineEnd() const override { return "\r\n"; }

  bool breakRequested() override { return output_.breakRequested(); }

  Console& console() override { return console_; }

 private:
  static CreateOutcome refusedCreation(DWORD error) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      return CreateOutcome::nameTaken;
    }
    if (win32::meansNotThere(error)) {
      throw RunError(ErrorNumber::pathNotFound);
    }
    throwError(error);
  }

  // No folder, no hidden or system file, no device, and no link: the listing is of the message
  // files themselves.
  static bool isOrdinaryFile(DWORD attributes) {
    constexpr DWORD leftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE |
                              FILE_ATTRIBUTE_REPARSE_POINT;
    return (attributes & leftOut) == 0;
  }

  // Runs `work` on each of the files, all of them even when one fails; the first failure is
  // thrown at the end.
  template <typename Item, typename Work>
  static void forEachFile(const std::vector<Item>& paths, const Work& work) {
    std::optional<RunError> failure;
    for (const Item& path : paths) {
      try {
        work(path);
      } catch (const RunError& error) {
        if (!failure) {
          failure = error;
        }
      }
    }
    if (failure) {
      throw *failure;
    }
  }

  // Others may read the file while the program has it open, but not change or delete it.
  static HANDLE open(const std::string& name, DWORD access, DWORD disposition) {
    return CreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }

  static std::unique_ptr<File> openForUpdateOrRead(const std::string& name) {
    bool writable = true;
    ErrorNumber refusal = ErrorNumber::pathFileAccessError;
    HANDLE handle = open(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    // A read-only file, on Windows and for Wine's normal users (Wine run by root opens it for
    // writing; then the attribute tells), or one that another program holds open and lets
    // others read but not write (a tosser still writing it, a viewer): it is read, so that a
    // message the run passes over cannot stop it, and a taken one fails at its mark, 75 or 70.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
      writable = false;
      refusal = win32::errorNumberFor(error);
      // Sharing writes too: the holder may be writing it.
      handle =
          CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (error != ERROR_SUCCESS) {
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_NAME) {
        return nullptr;
      }
      throwError(error);
    }
    return std::make_unique<win32::Win32File>(handle, writable, refusal);
  }

  static std::unique_ptr<File> openForUpdateOrCreate(const std::string& name) {
    const HANDLE handle = open(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (win32::meansNotThere(error)) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwError(error);
    }
    auto file = std::make_unique<win32::Win32File>(handle, true);
    // A link at the name is not followed, so the program writes only into the queue's own
    // files.
    if (file->writeAccess() != WriteAccess::granted || file->isReparsePoint()) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    return file;
  }

  win32::StandardOutput output_;
  TextConsole console_;
};

}  // namespace

std::unique_ptr<System> makeSystem(int /*argc*/, char** /*argv*/) {
  return std::make_unique<Win32System>();
}

}  // namespace marlowen
