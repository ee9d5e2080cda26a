#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "common/letter_case.h"
#include "common/posix/beyond_posix.h"
#include "common/posix/error_mapping.h"
#include "common/posix/lock_holders.h"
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

// How messages and entries are opened: a link at the name is not followed, and a FIFO or a
// device there cannot make the open wait (it is then refused as no regular file).
constexpr int noFollowNoWait = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// The lock `flock DIRECTORY COMMAND` takes: flock(2), exclusive, on a descriptor of the folder
// itself. The kernel frees it when the descriptor closes, or the process ends however it ends.
class PosixFolderLock final : public FolderLock {
 public:
  PosixFolderLock(int descriptor, FolderIdentity identity, const ConsoleOutput& output)
      : descriptor_(descriptor), identity_(identity), output_(output) {}
  ~PosixFolderLock() override {
    if (!inherited_) {
      static_cast<void>(::close(descriptor_));
    }
  }
  PosixFolderLock(const PosixFolderLock&) = delete;
  PosixFolderLock& operator=(const PosixFolderLock&) = delete;

  FolderIdentity identity() const override { return identity_; }

  LockOutcome take(bool wait) override {
    LockOutcome outcome = lockThrough(descriptor_, false);
    if (outcome == LockOutcome::busy && takeInherited()) {
      return LockOutcome::taken;
    }
    // Held by the program's caller, which kept its descriptor (`flock -o`): the caller holds
    // the lock for this run, and waits for it to end.
    if (outcome == LockOutcome::busy && posix::ancestorHoldsLock(identity_)) {
      heldByCaller_ = true;
      return LockOutcome::taken;
    }
    if (outcome == LockOutcome::busy && wait) {
      // A break that came before the wait, which the signal no longer interrupts, ends it too.
      if (output_.breakRequested()) {
        throw BreakRequest{};
      }
      outcome = lockThrough(descriptor_, true);
    }
    return outcome;
  }

  // A lock held through the caller's descriptor, or by the caller, is the caller's to let go.
  void release() override {
    if (!inherited_ && !heldByCaller_) {
      posix::unlock(descriptor_);
    }
  }

 private:
  LockOutcome lockThrough(int descriptor, bool wait) const {
    for (;;) {
      const int error = posix::lockExclusively(descriptor, wait) == 0 ? 0 : errno;
      if (!posix::meansInterrupted(error)) {
        return posix::lockOutcomeFor(error);
      }
      // Ctrl-C while waiting ends the run, as at the next console write.
      if (output_.breakRequested()) {
        throw BreakRequest{};
      }
    }
  }

  // A run started under its folder's lock (`flock FOLDER marlowen`, a mailer's script run under
  // it) finds the lock busy, held by its own caller, which waits for the run: waiting would be
  // for ever. The caller's descriptor, handed down to the run, holds the lock, and the kernel
  // lets the lock be taken again through it. Looked for only when the lock is busy; the
  // program's own descriptors close on exec, so one that does not came from the caller.
  bool takeInherited() {
    const int descriptorLimit = static_cast<int>(std::min(::sysconf(_SC_OPEN_MAX), 4096L));
    for (int descriptor = 0; descriptor < descriptorLimit; ++descriptor) {
      const int flags = ::fcntl(descriptor, F_GETFD);
      struct stat status {};
      if (flags < 0 || (flags & FD_CLOEXEC) != 0 || ::fstat(descriptor, &status) != 0 ||
          !S_ISDIR(status.st_mode) || posix::folderIdentityOf(status) != identity_) {
        continue;
      }
      if (lockThrough(descriptor, false) == LockOutcome::taken) {
        static_cast<void>(::close(descriptor_));
        descriptor_ = descriptor;
        inherited_ = true;
        return true;
      }
    }
    return false;
  }

  int descriptor_;
  FolderIdentity identity_;
  const ConsoleOutput& output_;
  bool inherited_ = false;
  bool heldByCaller_ = false;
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
    return namesListed(listing, [&extension](const dirent& entry) {
      const std::string_view name = entry.d_name;
      return name.front() != '.' && hasListedName(name, extension) && isOrdinaryFile(entry);
    });
  }

  std::unique_ptr<File> openFile(std::string_view path, OpenMode mode, NameCase nameCase) override {
    return mode == OpenMode::updateOrRead ? openForUpdateOrRead(path, nameCase)
                                          : openForUpdateOrCreate(path, nameCase, mode);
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

  // POSIX deletes by name only: the file at the name is looked at just before it is deleted.
  DeleteOutcome deleteFileRead(const FileAtName& file) override {
    const std::string path = lookup_.withFolderResolved(file.path);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      const int error = errno;
      return deleteOutcome(error, path);
    }
    if (!S_ISREG(status.st_mode) || posix::fileIdentityOf(status) != file.identity) {
      return DeleteOutcome::otherFile;
    }
    if (posix::hasNoWriteBit(status.st_mode)) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    return deleteOutcome(::unlink(path.c_str()) == 0 ? 0 : errno, path);
  }

  void flushFiles(const std::vector<std::string>& paths) override {
    const std::vector<std::string> resolved = withFoldersResolved(paths);
    withEnoughDescriptors(resolved.size(),
                          [&resolved](std::size_t index) { return flushFile(resolved[index]); });
  }

  void writeToFiles(const std::vector<FileAtName>& files, std::int64_t offset,
                    std::string_view bytes) override {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const FileAtName& file : files) {
      paths.push_back(file.path);
    }
    const std::vector<std::string> resolved = withFoldersResolved(paths);
    withEnoughDescriptors(resolved.size(), [&](std::size_t index) {
      const int descriptor = ::open(resolved[index].c_str(), O_RDWR | noFollowNoWait);
      if (descriptor < 0) {
        const int error = errno;
        if (posix::meansNoSuchFile(error)) {
          return true;  // Deleted since it was read: nothing to write.
        }
        if (posix::meansDescriptorsRanShort(error)) {
          return false;
        }
        throwLinkOrErrorFor(error);
      }
      posix::PosixFile file(descriptor, true);
      const bool writable = file.writeAccess() == WriteAccess::granted;
      // Another file written under the name since (a new message given the lowest free number,
      // an editor saving by rename) is no converted message: the next run reads it.
      if (file.identity() != files[index].identity) {
        return true;
      }
      if (!writable) {
        throw RunError(ErrorNumber::pathFileAccessError);
      }
      file.writeAt(offset, bytes);
      file.close();
      return true;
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
      if (posix::meansNoSuchPath(openError)) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwErrorFor(openError);
    }
    int flushError = 0;
    do {
      flushError = ::fsync(descriptor) == 0 ? 0 : errno;
    } while (posix::meansInterrupted(flushError));
    const int closeError = ::close(descriptor) == 0 ? 0 : errno;
    if (flushError != 0) {
      throwErrorFor(flushError);
    }
    // Not EINTR: on Linux the descriptor is gone whatever close returns.
    if (closeError != 0 && !posix::meansInterrupted(closeError)) {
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
      const int error = errno;
      if (posix::meansNoSuchPath(error)) {
        return nullptr;  // Missing: the run's own use of it tells.
      }
      // Written but not to be read, say: its flush before the marks would fail the same way,
      // after the lines. Refused now, before them, so that no run repeats them.
      throwErrorFor(error);
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
      const int error = errno;
      static_cast<void>(::close(descriptor));
      throwErrorFor(error);
    }
    return std::make_unique<PosixFolderLock>(descriptor, posix::folderIdentityOf(status), output_);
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
      if (posix::meansNoSuchPath(error)) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwErrorFor(error);
    }
    const int folder = ::dirfd(listing);
    return namesListed(listing, [folder](const dirent& entry) {
      struct stat status {};
      return isOrdinaryFileIn(folder, entry, status);
    });
  }

  void createFolder(std::string_view path) override {
    const int result = lookup_.withCaseFallback(
        path, NameCase::exact,
        [](const std::string& candidate) { return ::mkdir(candidate.c_str(), 0777); });
    if (result != 0) {
      const int error = errno;
      if (posix::meansNameTaken(error)) {
        return;
      }
      if (posix::meansNoSuchPath(error)) {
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
    if (posix::meansNameTaken(linkError)) {
      return CreateOutcome::nameTaken;
    }
    if (!posix::meansNotOffered(linkError)) {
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
      if (posix::meansNoSuchPath(error)) {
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
    if (posix::meansNameTaken(openError) || posix::meansLinkAtName(openError)) {
      return CreateOutcome::nameTaken;
    }
    if (posix::meansNoSuchPath(openError)) {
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
    if (!posix::meansNotOffered(errno)) {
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
      if (posix::meansNoSuchPath(error)) {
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

  // The names of the entries of `listing` that `keep` keeps, in the listing's order; the
  // listing is closed, and a failed read or close is thrown.
  template <typename Keep>
  static std::vector<std::string> namesListed(DIR* listing, const Keep& keep) {
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      if (keep(*entry)) {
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

  // Runs work(0) to work(count - 1) on many threads, each of which holds a descriptor while it
  // works: no more threads than the open-file limit (a unit's or a container's) leaves room
  // for, beside the run's own few. `work` returns false when it found no descriptor left all
  // the same (another program of the system took them): that index is done again afterwards
  // on this thread alone, once the others have closed theirs. Only then is it a failure.
  template <typename Work>
  static void withEnoughDescriptors(std::size_t count, const Work& work) {
    constexpr rlim_t keptForTheRun = 16;
    rlimit limit{};
    std::size_t threads = 64;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      threads = limit.rlim_cur > keptForTheRun
                    ? static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur - keptForTheRun, 64))
                    : 1;
    }
    std::vector<char> again(count, 0);
    std::exception_ptr failure;
    try {
      posix::parallelFor(
          count, [&](std::size_t index) { again[index] = work(index) ? 0 : 1; }, threads);
    } catch (...) {
      failure = std::current_exception();  // Thrown after the files left over.
    }
    for (std::size_t index = 0; index < count; ++index) {
      if (again[index] != 0 && !work(index)) {
        throwErrorFor(EMFILE);
      }
    }
    if (failure) {
      std::rethrow_exception(failure);
    }
  }

  // `path` as the lookup resolved it. Opened for writing, as it was just written: some systems
  // (NetBSD) flush only a descriptor that may write.
  static bool flushFile(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_WRONLY | noFollowNoWait);
    if (descriptor < 0 && posix::meansWriteRefused(errno)) {
      // Made read-only since it was written: flush() falls back to fsync where it must.
      descriptor = ::open(path.c_str(), O_RDONLY | noFollowNoWait);
    }
    if (descriptor < 0) {
      const int error = errno;
      if (posix::meansNoSuchFile(error)) {
        return true;  // Taken by the mailer since: nothing left to flush.
      }
      if (posix::meansDescriptorsRanShort(error)) {
        return false;
      }
      throwLinkOrErrorFor(error);
    }
    posix::PosixFile file(descriptor, false);
    if (!file.isRegular()) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    file.flush();
    file.close();
    return true;
  }

  // `unlinkError`: 0 when the file was deleted, else errno as it stood right after the unlink.
  DeleteOutcome deleteOutcome(int unlinkError, const std::string& deleted) {
    if (unlinkError == 0) {
      lookup_.noteDeleted(deleted);
      return DeleteOutcome::deleted;
    }
    if (posix::meansNoSuchPath(unlinkError)) {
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
          const int opened = ::open(candidate.c_str(), O_RDWR | noFollowNoWait);
          if (opened >= 0 || !posix::meansWriteRefused(errno)) {
            return opened;
          }
          // Write access refused (the mode, an immutable file, a read-only mount, a security
          // module): the file can still be read.
          forWriting = false;
          return ::open(candidate.c_str(), O_RDONLY | noFollowNoWait);
        });
    if (descriptor < 0) {
      const int error = errno;
      if (posix::meansNoSuchFile(error)) {
        return nullptr;
      }
      throwLinkOrErrorFor(error);
    }
    return std::make_unique<posix::PosixFile>(descriptor, forWriting);
  }

  // Opened with O_APPEND for appendOrCreate: the lines' writes need no fcntl each to turn it on.
  std::unique_ptr<File> openForUpdateOrCreate(std::string_view path, NameCase nameCase,
                                              OpenMode mode) {
    const bool appending = mode == OpenMode::appendOrCreate;
    const int flags = O_RDWR | O_CREAT | noFollowNoWait | (appending ? O_APPEND : 0);
    // A link at the name, dangling or not, is refused: nothing is created or written.
    std::string opened;
    const int descriptor = lookup_.withCaseFallback(
        path, nameCase,
        [flags](const std::string& candidate) { return ::open(candidate.c_str(), flags, 0666); },
        &opened);
    if (descriptor < 0) {
      const int error = errno;
      if (posix::meansNoSuchPath(error)) {
        throw RunError(ErrorNumber::pathNotFound);
      }
      throwLinkOrErrorFor(error);
    }
    lookup_.noteCreated(opened);
    auto file = std::make_unique<posix::PosixFile>(descriptor, true, appending);
    if (file->writeAccess() != WriteAccess::granted) {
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
