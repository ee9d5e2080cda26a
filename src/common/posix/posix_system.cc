#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>

#include "common/letter_case.h"
#include "common/posix/error_mapping.h"
#include "common/posix/name_lookup.h"
#include "common/posix/posix_console.h"
#include "common/posix/posix_file.h"
#include "common/posix/posix_paths.h"
#include "common/posix/side_by_side.h"
#include "common/posix/write_access.h"
#include "common/system.h"

namespace marlowen {
namespace {

using posix::throwErrorFor;

// The folder part of a path an attempt named: "." for a bare name.
std::string folderOf(const std::string& path) {
  const std::string_view folder = posix::folderPart(path);
  return folder.empty() ? "." : std::string(folder);
}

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
    while (::flock(descriptor_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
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

  void release() override { static_cast<void>(::flock(descriptor_, LOCK_UN)); }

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
    return mode == OpenMode::read ? openForRead(path, nameCase)
                                  : openForUpdateOrCreate(path, nameCase);
  }

  std::optional<std::int64_t> lengthForUpdate(std::string_view path, NameCase nameCase) override {
    struct statx look {};
    std::string lookedAt;
    const int result = lookup_.withCaseFallback(
        path, nameCase,
        [&look](const std::string& candidate) {
          return ::statx(
              AT_FDCWD, candidate.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_MNT_ID, &look);
        },
        &lookedAt);
    const int lookError = result == 0 ? 0 : errno;
    // A plain file (one that cannot be a running program, and is known to be neither immutable
    // nor append-only) opens for writing exactly when the system grants this user write access
    // to it: foreseen from the look where it is sure, else asked of the system the way the
    // open asks it (mode, access lists, a read-only disk).
    if (result == 0 && S_ISREG(look.stx_mode) && (look.stx_mode & 0111) == 0 &&
        posix::knownFreeOfRefusingFlags(look)) {
      const std::optional<int> foreseen = writeAccess_.foresee(look, lookedAt);
      if (!foreseen && ::faccessat(AT_FDCWD, lookedAt.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        throwErrorFor(error);
      }
      if (foreseen.value_or(0) != 0) {
        throw RunError(posix::errorNumberFor(*foreseen));
      }
      if (posix::hasNoWriteBit(look.stx_mode)) {
        throw RunError(ErrorNumber::pathFileAccessError);
      }
      return static_cast<std::int64_t>(look.stx_size);
    }
    const bool missing = lookError == ENOENT;
    if (missing && creationForeseen(folderOf(lookedAt))) {
      return std::nullopt;
    }
    // Everything else is learnt as the open learns it, and a missing file is created by it.
    const std::unique_ptr<File> file = openForUpdateOrCreate(path, nameCase);
    if (missing) {
      foldersWithRoom_.insert(folderOf(lookedAt));
    }
    return file->length();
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

  DeleteOutcome deleteWritableFile(std::string_view path) override {
    std::string deleted;
    const int result = lookup_.withCaseFallback(
        path, NameCase::exact,
        [](const std::string& candidate) { return ::unlink(candidate.c_str()); }, &deleted);
    return deleteOutcome(result == 0 ? 0 : errno, deleted);
  }

  void flushFiles(const std::vector<std::string>& paths) override {
    const std::vector<std::string> resolved = withFoldersResolved(paths);
    posix::runSideBySide(resolved.size(),
                         [&resolved](std::size_t index) { flushFile(resolved[index]); });
  }

  void writeToFiles(const std::vector<std::string>& paths, std::int64_t offset,
                    std::string_view bytes) override {
    const std::vector<std::string> resolved = withFoldersResolved(paths);
    posix::runSideBySide(resolved.size(), [&](std::size_t index) {
      const int descriptor = ::open(resolved[index].c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      if (descriptor < 0) {
        const int error = errno;
        if (error == ENOENT) {
          return;  // Deleted since it was read: nothing to write.
        }
        throwLinkOrErrorFor(error);
      }
      posix::PosixFile file(descriptor, true);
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

  Console& console() override { return console_; }

 private:
  // A link is no ordinary file: lines or a mark written through it would land in whatever
  // file it points at.
  static bool isOrdinaryFile(const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) {
      return entry.d_type == DT_REG;
    }
    struct stat status {};
    return ::lstat(entry.d_name, &status) == 0 && S_ISREG(status.st_mode);
  }

  // The paths as the lookup resolves them, asked before side-by-side work starts: the threads
  // only read what it has learnt.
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
      throwErrorFor(error);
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

  // Whether a file the run does not create would have been created in `folder` without fail:
  // this run has made one there already, nothing it made since can have used up the user's
  // share of the disk, and the disk still has room for files and for the folder to grow. Where
  // that cannot be told, the caller makes the file, as the open it stands for would.
  bool creationForeseen(const std::string& folder) const {
    if (!foldersWithRoom_.contains(folder)) {
      return false;
    }
    constexpr unsigned long room = 64;  // files, and blocks of the disk
    struct statvfs disk {};
    return ::statvfs(folder.c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY) == 0 &&
           disk.f_files != 0 && disk.f_ffree >= room && disk.f_bavail >= room;
  }

  // Opened for reading only, which costs the system less than an open for writing (most
  // messages are only looked at); whether the file could be written is asked only when a
  // caller wants to know.
  std::unique_ptr<File> openForRead(std::string_view path, NameCase nameCase) {
    std::string opened;
    const int descriptor = lookup_.withCaseFallback(
        path, nameCase,
        [](const std::string& candidate) {
          return ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        },
        &opened);
    if (descriptor < 0) {
      const int error = errno;
      if (error == ENOENT) {
        return nullptr;
      }
      throwLinkOrErrorFor(error);
    }
    return std::make_unique<posix::PosixFile>(descriptor, std::move(opened), writeAccess_);
  }

  std::unique_ptr<File> openForUpdateOrCreate(std::string_view path, NameCase nameCase) {
    // Whatever it creates may use up the room a later foresight counted on.
    foldersWithRoom_.clear();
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

  // Files are opened without following a link in their last part: ELOOP then means a link
  // stands at the name, which is refused like a read-only file.
  [[noreturn]] static void throwLinkOrErrorFor(int savedErrno) {
    if (savedErrno == ELOOP) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    throwErrorFor(savedErrno);
  }

  posix::StandardOutput output_;
  TextConsole console_;
  std::string commandTail_;
  posix::NameLookup lookup_;
  posix::WriteAccess writeAccess_;
  // Folders where this run has made a file since it last opened one for creation.
  std::set<std::string> foldersWithRoom_;
};

}  // namespace

std::unique_ptr<System> makeSystem(int argc, char** argv) {
  return std::make_unique<PosixSystem>(argc, argv);
}

}  // namespace marlowen
