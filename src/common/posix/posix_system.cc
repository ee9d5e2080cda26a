#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "common/posix/error_mapping.h"
#include "common/posix/posix_console.h"
#include "common/posix/posix_file.h"
#include "common/posix/posix_paths.h"
#include "common/system.h"

namespace marlowen {
namespace {

using posix::throwLastError;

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
          posix::endsWithIgnoringCase(name, extension) && isOrdinaryFile(*entry)) {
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
      if (S_ISDIR(status.st_mode) ||
          (!S_ISLNK(status.st_mode) && posix::hasNoWriteBit(status.st_mode))) {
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
    return std::make_unique<posix::PosixFile>(descriptor, writable);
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
    auto file = std::make_unique<posix::PosixFile>(descriptor, true);
    if (!file->writable()) {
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
