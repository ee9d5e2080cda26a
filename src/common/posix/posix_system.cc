#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "common/posix/error_mapping.h"
#include "common/posix/posix_console.h"
#include "common/posix/posix_paths.h"
#include "common/system.h"

namespace marlowen {
namespace {

using posix::throwLastError;

bool hasNoWriteBit(mode_t mode) {
  return (mode & 0222) == 0;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) {
    return false;
  }
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(tail[i]) != lower(ending[i])) {
      return false;
    }
  }
  return true;
}

class PosixFile final : public File {
 public:
  PosixFile(int descriptor, bool writable) : descriptor_(descriptor), writable_(writable) {}
  ~PosixFile() override { ::close(descriptor_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // One read: a short read of a regular file is its end.
  std::string readAt(std::int64_t offset, std::size_t count) override {
    std::string bytes(count, '\0');
    ssize_t got = 0;
    do {
      got = ::pread(descriptor_, bytes.data(), count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      throwLastError();
    }
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
  }

  void writeAt(std::int64_t offset, std::string_view bytes) override {
    if (!writable_) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t result = ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                                      static_cast<off_t>(offset) + static_cast<off_t>(done));
      if (result < 0) {
        if (errno == EINTR) {
          continue;
        }
        throwLastError();
      }
      if (result == 0) {
        throw RunError(ErrorNumber::diskFull);
      }
      done += static_cast<std::size_t>(result);
    }
    if (length_ >= 0) {
      length_ = std::max<std::int64_t>(length_, offset + static_cast<std::int64_t>(done));
    }
  }

  std::int64_t length() override {
    if (length_ < 0) {
      readStatus();
    }
    return length_;
  }

  void setLength(std::int64_t newLength) override {
    if (::ftruncate(descriptor_, static_cast<off_t>(newLength)) != 0) {
      throwLastError();
    }
    length_ = newLength;
  }

  bool writable() const override { return writable_; }

  // DOS read-only: no write bit for anyone, whoever runs the program (root included).
  bool readOnlyMode() { return hasNoWriteBit(readStatus()); }
  void forbidWrites() { writable_ = false; }

 private:
  // One fstat serves both the read-only test at opening and the length; the length is then
  // kept up to date by this file's own writes.
  mode_t readStatus() {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
      throwLastError();
    }
    length_ = status.st_size;
    return status.st_mode;
  }

  int descriptor_;
  bool writable_;
  std::int64_t length_ = -1;
};

class PosixSystem final : public System {
 public:
  PosixSystem(int argc, char** argv) : console_(output_) {
    for (int index = 1; index < argc; ++index) {
      if (index > 1) {
        commandTail_ += ' ';
      }
      commandTail_ += argv[index];
    }
  }

  std::string commandTail() override { return commandTail_; }

  // Every letter names a drive, and all drives share the one file tree.
  void selectDrive(char letter) override {
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
      throw RunError(ErrorNumber::illegalFunctionCall);
    }
  }

  void changeDirectory(std::string_view path) override {
    if (path.empty() || path.find_first_of("*?") != std::string_view::npos) {
      throw RunError(ErrorNumber::pathNotFound);
    }
    const std::string resolved = posix::resolvePath(path, NameCase::anyCase);
    if (resolved.empty() || ::chdir(resolved.c_str()) != 0) {
      throw RunError(ErrorNumber::pathNotFound);
    }
  }

  std::vector<std::string> listFiles(std::string_view extension) override {
    DIR* listing = ::opendir(".");
    if (listing == nullptr) {
      throwLastError();
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name.front() != '.' && name.size() > extension.size() &&
          endsWithIgnoringCase(name, extension) && isOrdinaryFile(*entry)) {
        names.emplace_back(name);
      }
      errno = 0;
    }
    const int readError = errno;
    ::closedir(listing);
    if (readError != 0) {
      throw RunError(posix::errorNumberFor(readError));
    }
    return names;
  }

  std::unique_ptr<File> openFile(std::string_view path, OpenMode mode, NameCase nameCase) override {
    return mode == OpenMode::updateOrRead ? openForUpdateOrRead(path, nameCase)
                                          : openForUpdateOrCreate(path, nameCase);
  }

  DeleteOutcome deleteFile(std::string_view path, NameCase nameCase) override {
    const int result = withCaseFallback(path, nameCase, [](const std::string& candidate) {
      struct stat status {};
      if (::lstat(candidate.c_str(), &status) != 0) {
        return -1;
      }
      if (S_ISDIR(status.st_mode) || (!S_ISLNK(status.st_mode) && hasNoWriteBit(status.st_mode))) {
        throw RunError(ErrorNumber::pathFileAccessError);
      }
      return ::unlink(candidate.c_str());
    });
    if (result == 0) {
      return DeleteOutcome::deleted;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
      return DeleteOutcome::notThere;
    }
    throwLastError();
  }

  Console& console() override { return console_; }

 private:
  static bool isOrdinaryFile(const dirent& entry) {
    if (entry.d_type == DT_REG) {
      return true;
    }
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) {
      return false;
    }
    struct stat status {};
    return ::stat(entry.d_name, &status) == 0 && S_ISREG(status.st_mode);
  }

  // Runs `attempt` (a system call's result: negative with errno set on failure) on the path as
  // written, and once more on its letter-case match when no such file or directory was found.
  template <typename Attempt>
  static int withCaseFallback(std::string_view path, NameCase nameCase, Attempt attempt) {
    const std::string mapped = posix::mapPath(path);
    int result = attempt(mapped);
    if (result < 0 && (errno == ENOENT || errno == ENOTDIR)) {
      const std::string resolved = posix::resolvePath(path, nameCase);
      if (resolved != mapped) {
        result = attempt(resolved);
      }
    }
    return result;
  }

  static std::unique_ptr<File> openForUpdateOrRead(std::string_view path, NameCase nameCase) {
    bool writable = true;
    const int descriptor =
        withCaseFallback(path, nameCase, [&writable](const std::string& candidate) {
          writable = true;
          int opened = ::open(candidate.c_str(), O_RDWR | O_CLOEXEC);
          if (opened < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            opened = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
            writable = false;
          }
          return opened;
        });
    if (descriptor < 0) {
      if (errno == ENOENT) {
        return nullptr;
      }
      throwLastError();
    }
    auto file = std::make_unique<PosixFile>(descriptor, writable);
    if (file->readOnlyMode()) {
      file->forbidWrites();
    }
    return file;
  }

  static std::unique_ptr<File> openForUpdateOrCreate(std::string_view path, NameCase nameCase) {
    const int descriptor = withCaseFallback(path, nameCase, [](const std::string& candidate) {
      return ::open(candidate.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    });
    if (descriptor < 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwLastError();
    }
    auto file = std::make_unique<PosixFile>(descriptor, true);
    if (file->readOnlyMode()) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    return file;
  }

  posix::StandardOutput output_;
  TextConsole console_;
  std::string commandTail_;
};

}  // namespace

std::unique_ptr<System> makeSystem(int argc, char** argv) {
  return std::make_unique<PosixSystem>(argc, argv);
}

}  // namespace marlowen
