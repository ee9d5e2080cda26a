#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "common/letter_case.h"
#include "common/posix/beyond_posix.h"
#include "common/posix/error_mapping.h"
#include "common/posix/name_lookup.h"
#include "common/posix/parallel_for.h"
#include "common/posix/posix_console.h"
#include "common/posix/posix_file.h"
#include "common/posix/posix_paths.h"
#include "common/publish_temporary.h"
#include "common/system.h"

namespace marlowen {
namespace {

using posix::throwErrorFor;
using posix::throwLinkOrErrorFor;

// The lock `flock DIRECTORY COMMAND` takes: flock(2), exclusive, on a descriptor of the folder
// itself. The kernel frees it when the descriptor closes, or the process ends however it ends.
class PosixFolderLock final : public FolderLock {
 public:
  PosixFolderLock(int descriptor, FolderIdentity identity, const ConsoleOutput& output)
      : descriptor_(descriptor), identity_(identity), output_(output) {}
  ~PosixFolderLock() override { static_cast<void>(::close(descriptor_)); }
  PosixFolderLock(const PosixFolderLock&) = delete;
  PosixFolderLock& operator=(const PosixFolderLock&) = delete;

  FolderIdentity identity() const override { return identity_; }

  bool take(bool wait) override {
    // A break that came before the wait, which the signal no longer interrupts, ends it too.
    if (wait && output_.breakRequested()) {
      throw BreakRequest{};
    }
    while (posix::lockExclusively(descriptor_, wait) != 0) {
      const int error = errno;
      if (error == EWOULDBLOCK) {
        return false;
      }
      if (error != EINTR) {
        return true;  // No lock on this file system (ENOLCK, EOPNOTSUPP, ...): go on without.
      }
      // Ctrl-C while waiting ends the run, as at the next console write.
      if (output_.breakRequested()) {
        throw BreakRequest{};
      }
    }
    return true;
  }

  void release() override { posix::unlock(descriptor_); }

 private:
  int descriptor_;
  FolderIdentity identity_;
  const ConsoleOutput& output_;
};

class PosixSystem final : public System {
 public:
  PosixSystem(int argc, char** argv) : console_(output_) {
    for (int index = 1; index < argc; ++index) {
      if (index > 1) {
        commandTail_ += ' ';
      }
      commandTail_ += argv[index];
      arguments_.emplace_back(argv[index]);
    }
  }

  // The run's first call to the system, made inside its error trap: a failed signal set-up
  // (Ctrl-C, a closed pipe, the cursor on a kill) ends the run there, before a file is touched.
  std::string commandTail() override {
    if (output_.setUpError() != 0) {
      throwErrorFor(output_.setUpError());
    }
    return commandTail_;
  }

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
    if (lookup_.withCaseFallback(path, NameCase::anyCase, [](const std::string& candidate) {
          return ::chdir(candidate.empty() ? "." : candidate.c_str());
        }) != 0) {
      throw RunError(ErrorNumber::pathNotFound);
    }
    lookup_.forgetAll();
    workingDirectory_.clear();
  }

  std::vector<std::string> listFiles(std::string_view extension) override {
    DIR* listing = ::opendir(".");
    if (listing == nullptr) {
      const int error = errno;
      throwErrorFor(error);
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name.front() != '.' && hasListedName(name, extension) && isOrdinaryFile(*entry)) {
        names.emplace_back(name);
      }
      errno = 0;
    }
    const int readError = errno;
    const int closeError = ::closedir(listing) == 0 ? 0 : errno;
    if (readError != 0) {
      throwErrorFor(readError);
    }
    if (closeError != 0) {
      throwErrorFor(closeError);
    }
    return names;
  }

  std::unique_ptr<File> openFile(std::string_view path, OpenMode mode, NameCase nameCase) override {
    return mode == OpenMode::updateOrRead ? openForUpdateOrRead(path, nameCase)
                                          : openForUpdateOrCreate(path, nameCase);
  }

  DeleteOutcome deleteFile(std::string_view path, NameCase nameCase) override {
    std::string deleted;
    const int result = lookup_.withCaseFallback(
        path, nameCase,
        [](const std::string& candidate) {
          struct stat status {};
          if (::lstat(candidate.c_str(), &status) != 0) {
            return -1;
          }
          if (S_ISDIR(status.st_mode) ||
              (!S_ISLNK(status.st_mode) && posix::hasNoWriteBit(status.st_mode))) {
            throw RunError(ErrorNumber::pathFileAccessError);
          }
          return ::unlink(candidate.c_str());
        },
        &deleted);
    return deleteOutcome(result == 0 ? 0 : errno, deleted);
  }

  void flushFiles(const std::vector<std::string>& paths) override {
    const std::vector<std::string> resolved = withFoldersResolved(paths);
    posix::parallelFor(resolved.size(),
                       [&resolved](std::size_t index) { flushFile(resolved[index]); });
  }

  void writeToFiles(const std::vector<std::string>& paths, std::int64_t offset,
                    std::string_view bytes) override {
    const std::vector<std::string> resolved = withFoldersResolved(paths);
    posix::parallelFor(resolved.size(), [&](std::size_t index) {
      const int descriptor = ::open(resolved[index].c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      if (descriptor < 0) {
        const int error = errno;
        if (error == ENOENT) {
          return;  // Deleted since it was read: nothing to write.
        }
        throwLinkOrErrorFor(error);
      }
      posix::PosixFile file(descriptor, true);
      if (!file.writable()) {
        throw RunError(ErrorNumber::pathFileAccessError);
      }
      file.writeAt(offset, bytes);
      file.close();
    });
  }

  void flushFolder(std::string_view path) override {
    const int descriptor =
        lookup_.withCaseFallback(path, NameCase::anyCase, [](const std::string& candidate) {
          // "C:" is the current directory
          return ::open(candidate.empty() ? "." : candidate.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        });
    if (descriptor < 0) {
      const int openError = errno;
      if (openError == ENOENT || openError == ENOTDIR) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwErrorFor(openError);
    }
    int flushError = 0;
    do {
      flushError = ::fsync(descriptor) == 0 ? 0 : errno;
    } while (flushError == EINTR);
    const int closeError = ::close(descriptor) == 0 ? 0 : errno;
    if (flushError != 0) {
      throwErrorFor(flushError);
    }
    // Not EINTR: on Linux the descriptor is gone whatever close returns.
    if (closeError != 0 && closeError != EINTR) {
      throwErrorFor(closeError);
    }
  }

  std::unique_ptr<FolderLock> folderLock(std::string_view path) override {
    const int descriptor =
        lookup_.withCaseFallback(path, NameCase::anyCase, [](const std::string& candidate) {
          return ::open(candidate.empty() ? "." : candidate.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        });
    if (descriptor < 0) {
      return nullptr;  // Missing, or not to be read: the run's own use of it tells.
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
      static_cast<void>(::close(descriptor));
      return nullptr;
    }
    const FolderIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                  static_cast<std::uint64_t>(status.st_ino)};
    return std::make_unique<PosixFolderLock>(descriptor, identity, output_);
  }

  std::vector<std::string> arguments() override {
    if (output_.setUpError() != 0) {
      throwErrorFor(output_.setUpError());
    }
    return arguments_;
  }

  std::vector<std::string> listFolder(std::string_view path) override {
    DIR* listing = nullptr;
    const int opened =
        lookup_.withCaseFallback(path, NameCase::anyCase, [&listing](const std::string& candidate) {
          listing = ::opendir(candidate.empty() ? "." : candidate.c_str());
          return listing == nullptr ? -1 : 0;
        });
    if (opened != 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwErrorFor(error);
    }
    const int folder = ::dirfd(listing);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      struct stat status {};
      if (isOrdinaryFileIn(folder, *entry, status)) {
        names.emplace_back(entry->d_name);
      }
      errno = 0;
    }
    const int readError = errno;
    const int closeError = ::closedir(listing) == 0 ? 0 : errno;
    if (readError != 0) {
      throwErrorFor(readError);
    }
    if (closeError != 0) {
      throwErrorFor(closeError);
    }
    return names;
  }

  void createFolder(std::string_view path) override {
    const int result = lookup_.withCaseFallback(
        path, NameCase::exact,
        [](const std::string& candidate) { return ::mkdir(candidate.c_str(), 0777); });
    if (result != 0) {
      const int error = errno;
      if (error == EEXIST) {
        return;
      }
      if (error == ENOENT || error == ENOTDIR) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwErrorFor(error);
    }
    lookup_.forgetAll();
  }

  CreateOutcome createExclusive(std::string_view path) override {
    std::string created;
    const int descriptor = lookup_.withCaseFallback(
        path, NameCase::exact,
        [](const std::string& candidate) {
          return ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        },
        &created);
    if (descriptor < 0) {
      return refusedCreation(errno);
    }
    lookup_.noteCreated(created);
    posix::PosixFile file(descriptor, true);
    file.close();
    return CreateOutcome::created;
  }

  // Written under a name of its own beside it, forced to disk, then moved to its name without
  // replacing anything (Linux's renameat2; elsewhere link, which fails when the name is taken,
  // and unlink): another program's file is never replaced, and no reader ever sees the file
  // empty or half written. A file system without links gets the file created exclusively and
  // then written.
  CreateOutcome publishFile(std::string_view path, std::string_view bytes) override {
    const std::string target = lookup_.withFolderResolved(path);
    const std::string temporary = publishTemporaryOf(target, "/");
    static_cast<void>(::unlink(temporary.c_str()));
    writeNewFile(temporary, bytes);
    const int linkError = moveWithoutReplacing(temporary, target);
    if (linkError != 0) {
      static_cast<void>(::unlink(temporary.c_str()));
    }
    if (linkError == 0) {
      lookup_.noteCreated(target);
      return CreateOutcome::created;
    }
    if (linkError == EEXIST) {
      return CreateOutcome::nameTaken;
    }
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOSYS) {
      throwErrorFor(linkError);
    }
    const int descriptor =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      return refusedCreation(errno);
    }
    lookup_.noteCreated(target);
    posix::PosixFile file(descriptor, true);
    file.append(bytes);
    file.flush();
    file.close();
    return CreateOutcome::created;
  }

  std::optional<std::chrono::system_clock::time_point> modifiedTime(
      std::string_view path) override {
    struct stat status {};
    const int result = lookup_.withCaseFallback(
        path, NameCase::exact,
        [&status](const std::string& candidate) { return ::lstat(candidate.c_str(), &status); });
    if (result != 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {
        return std::nullopt;
      }
      throwErrorFor(error);
    }
    return std::chrono::system_clock::from_time_t(status.st_mtime);
  }

  std::optional<std::string> realPath(std::string_view path) override {
    struct stat status {};
    std::string found;
    const int result = lookup_.withCaseFallback(
        path, NameCase::anyCase,
        [&status](const std::string& candidate) { return ::stat(candidate.c_str(), &status); },
        &found);
    if (result != 0 || !S_ISREG(status.st_mode)) {
      return std::nullopt;
    }
    if (!found.empty() && found.front() == '/') {
      return found;
    }
    const std::string& current = workingDirectory();
    return current + (current == "/" ? "" : "/") + found;
  }

  bool breakRequested() override { return output_.breakRequested(); }
  void takeStopRequestsAsBreak() override { output_.takeStopSignalsAsBreak(); }

  Console& console() override { return console_; }

 private:
  // The working directory, asked once after each change of it: a hand-over makes every line's
  // path absolute, and asking for each of 100,000 lines took as long as looking up the files.
  const std::string& workingDirectory() {
    if (workingDirectory_.empty()) {
      std::array<char, 4096> folder{};
      if (::getcwd(folder.data(), folder.size()) == nullptr) {
        const int error = errno;
        throwErrorFor(error);
      }
      workingDirectory_ = folder.data();
    }
    return workingDirectory_;
  }

  static CreateOutcome refusedCreation(int openError) {
    if (openError == EEXIST || posix::meansLinkAtName(openError)) {
      return CreateOutcome::nameTaken;
    }
    if (openError == ENOENT || openError == ENOTDIR) {
      throw RunError(ErrorNumber::pathNotFound);
    }
    throwErrorFor(openError);
  }

  // Creates the file at `path` (a path already resolved) with `bytes`, forced to disk.
  // Moves `from` to the free name `to`: 0, or the errno of the failure (EEXIST when `to` is
  // taken). The name `from` is gone when it succeeds.
  static int moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (posix::renameWithoutReplacing(from.c_str(), to.c_str()) == 0) {
      return 0;
    }
    if (errno != ENOSYS) {
      return errno;
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
      return errno;
    }
    static_cast<void>(::unlink(from.c_str()));
    return 0;
  }

  static void writeNewFile(const std::string& path, std::string_view bytes) {
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwErrorFor(error);
    }
    posix::PosixFile file(descriptor, true);
    try {
      file.append(bytes);
      file.flush();
      file.close();
    } catch (const RunError&) {
      static_cast<void>(::unlink(path.c_str()));
      throw;
    }
  }

  // As isOrdinaryFile, for an entry of the folder open as `folder`.
  static bool isOrdinaryFileIn(int folder, const dirent& entry, struct stat& status) {
#ifdef DT_REG
    if (entry.d_type != DT_UNKNOWN) {
      return entry.d_type == DT_REG;
    }
#endif
    return ::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
  }

  // A link is no ordinary file: lines or a mark written through it would land in whatever
  // file it points at. The type in the listing saves a look at each name; a file system that
  // leaves it unknown gets one.
  static bool isOrdinaryFile(const dirent& entry) {
    if (const posix::ListedType type = posix::listedType(entry);
        type != posix::ListedType::unknown) {
      return type == posix::ListedType::regularFile;
    }
    struct stat status {};
    return ::fstatat(AT_FDCWD, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
  }

  // The paths as the lookup resolves them, asked before the threads start: they only read
  // what it has learnt.
  std::vector<std::string> withFoldersResolved(const std::vector<std::string>& paths) {
    std::vector<std::string> resolved;
    resolved.reserve(paths.size());
    for (const std::string& path : paths) {
      resolved.push_back(lookup_.withFolderResolved(path));
    }
    return resolved;
  }

  // `path` as the lookup resolved it.
  static void flushFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
      const int error = errno;
      if (error == ENOENT) {
        return;  // Taken by the mailer since: nothing left to flush.
      }
      throwLinkOrErrorFor(error);
    }
    posix::PosixFile file(descriptor, false);
    file.flush();
    file.close();
  }

  // `unlinkError`: 0 when the file was deleted, else errno as it stood right after the unlink.
  DeleteOutcome deleteOutcome(int unlinkError, const std::string& deleted) {
    if (unlinkError == 0) {
      lookup_.noteDeleted(deleted);
      return DeleteOutcome::deleted;
    }
    if (unlinkError == ENOENT || unlinkError == ENOTDIR) {
      return DeleteOutcome::notThere;
    }
    throwErrorFor(unlinkError);
  }

  // A link at the name is refused, and nothing is created: a message gone since the listing is
  // passed over.
  std::unique_ptr<File> openForUpdateOrRead(std::string_view path, NameCase nameCase) {
    bool forWriting = true;
    const int descriptor =
        lookup_.withCaseFallback(path, nameCase, [&forWriting](const std::string& candidate) {
          forWriting = true;
          const int opened = ::open(candidate.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
          if (opened >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS)) {
            return opened;
          }
          // Write access refused (the mode, an immutable file, a read-only mount, a security
          // module): the file can still be read.
          forWriting = false;
          return ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        });
    if (descriptor < 0) {
      const int error = errno;
      if (error == ENOENT) {
        return nullptr;
      }
      throwLinkOrErrorFor(error);
    }
    return std::make_unique<posix::PosixFile>(descriptor, forWriting);
  }

  std::unique_ptr<File> openForUpdateOrCreate(std::string_view path, NameCase nameCase) {
    // A link at the name, dangling or not, is refused: nothing is created or written.
    std::string opened;
    const int descriptor = lookup_.withCaseFallback(
        path, nameCase,
        [](const std::string& candidate) {
          return ::open(candidate.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        },
        &opened);
    if (descriptor < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwLinkOrErrorFor(error);
    }
    lookup_.noteCreated(opened);
    auto file = std::make_unique<posix::PosixFile>(descriptor, true);
    if (!file->writable()) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    return file;
  }

  posix::StandardOutput output_;
  TextConsole console_;
  std::string commandTail_;
  std::vector<std::string> arguments_;
  std::string workingDirectory_;
  posix::NameLookup lookup_;
};

}  // namespace

std::unique_ptr<System> makeSystem(int argc, char** argv) {
  return std::make_unique<PosixSystem>(argc, argv);
}

}  // namespace marlowen
