#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/error_number.h"

namespace marlowen {

// How the last part of a path is looked up. Directories in a path, and names that come from the
// command line or from a message, may differ in letter case from what is on disk (DOS names are
// case-insensitive); names the program builds itself are used exactly.
enum class NameCase { exact, anyCase };

// Which file an open file or a name leads to: device and inode (on Windows volume serial number
// and file index), and when it last changed. Some file systems give a deleted file's inode to
// the next file made (ext4 does at once), so the time tells a file written under the name since
// from the file the program read and has not changed.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::int64_t changed = 0;  // POSIX: its status change time (ns); Windows: its last write
  bool operator==(const FileIdentity& other) const = default;
};

// A file as the program read it: its name, and which file stood at the name then.
struct FileAtName {
  std::string path;
  FileIdentity identity;
};

// Whether the program may write a file it has open, and if not, why.
enum class WriteAccess {
  granted,
  // Deleted by another program since it was opened, where the system lets an open file be
  // deleted: as if it had not been there.
  vanished,
  // Opened for reading only, or read-only (a file without a write bit is read-only for every
  // user, root included), or no regular file: error 75.
  readOnly,
  // On Windows, held open by another program that shares reading only: error 70.
  heldElsewhere,
};

// The error a write meets without write access: 75, or 70 for a file another program holds.
inline ErrorNumber writeRefusalOf(WriteAccess access) {
  return access == WriteAccess::heldElsewhere ? ErrorNumber::permissionDenied
                                              : ErrorNumber::pathFileAccessError;
}

// One open file, a message or a queue entry. Failures throw RunError; the destructor closes it.
class File {
 public:
  virtual ~File() = default;

  // Reads up to `count` bytes from `offset`; fewer (or none) at the end of the file.
  virtual std::string readAt(std::int64_t offset, std::size_t count) = 0;
  // Reads the same bytes into the start of `into`, up to its size, and returns how many: a
  // message is read into one buffer that the run keeps.
  virtual std::size_t readInto(std::int64_t offset, std::span<char> into) {
    const std::string bytes = readAt(offset, into.size());
    std::copy(bytes.begin(), bytes.end(), into.begin());
    return bytes.size();
  }
  // Writes all of `bytes` at `offset` (a mark, a queue line), or throws; a failed write may
  // have left part of them.
  virtual void writeAt(std::int64_t offset, std::string_view bytes) = 0;
  // Writes all of `bytes` at the end of the file as it stands at that moment (a queue line),
  // in one append that the system makes whole: another program's append cannot land on them.
  virtual void append(std::string_view bytes) = 0;
  // The file's length now: a message's text length, an entry's end.
  virtual std::int64_t length() = 0;
  // Cuts the file to `newLength` bytes: an entry at its Ctrl-Z.
  virtual void setLength(std::int64_t newLength) = 0;
  // Puts an entry back after a failed write, as far as the system lets it: cuts it to
  // `length` first, so that no part of the new line stays even when the rest fails, then
  // appends `bytes`, what the write went over. Reports nothing: the write's failure is the one
  // to report.
  virtual void putBack(std::int64_t length, std::string_view bytes) noexcept {
    try {
      setLength(length);
    } catch (const RunError&) {
      // As far as the system lets it.
    }
    try {
      if (!bytes.empty()) {
        append(bytes);
      }
    } catch (const RunError&) {
      // As above.
    }
  }
  // Whether the program may write the file, asked of the system once.
  virtual WriteAccess writeAccess() = 0;
  // Which file this is: what its name must still lead to when the program comes back to it.
  virtual FileIdentity identity() = 0;
  // Forces what was written onto the disk, so that a power cut cannot take it back.
  virtual void flush() = 0;
  // Closes the file and reports a failed close (a write the system could not complete after
  // all); the file may not be used afterwards. The destructor closes silently instead.
  virtual void close() = 0;
};

enum class OpenMode {
  // A message: for reading and writing, or for reading only when the system refuses write
  // access (writeAccess() then says so); never created.
  updateOrRead,
  // A queue entry: for reading and writing, created empty when missing; a read-only file is
  // error 75.
  updateOrCreate,
  // A queue entry that lines are appended to: as updateOrCreate, but opened the way an append
  // opens a file, so that where the system keeps it apart (POSIX's O_APPEND) every write goes
  // to the end, and an append-only file may be opened. Not to be written at an offset.
  appendOrCreate,
};

// What a delete found at the name: `otherFile` when the name leads to another file than the
// one asked for, which is then left as it is.
enum class DeleteOutcome { deleted, notThere, otherFile };

// What an exclusive creation found: the name was free and the file is there now, or something
// stood at the name already and nothing was changed.
enum class CreateOutcome { created, nameTaken };

// Which folder a path names, whatever the path: the same folder has the same identity (device
// and inode; on Windows volume serial number and file index). Also orders folders for locking.
struct FolderIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FolderIdentity& other) const {
    return volume == other.volume && file == other.file;
  }
  bool operator<(const FolderIdentity& other) const {
    return volume != other.volume ? volume < other.volume : file < other.file;
  }
};

// What taking a folder's lock came to. `unavailable`: the file system offers no lock there
// (NFS without local locks, some FUSE file systems); the run goes on without one.
enum class LockOutcome { taken, busy, unavailable };

// A lock on a folder that other runs of the program take too, so that runs on the same folder
// take turns. It creates no file, and the end of the process frees it.
class FolderLock {
 public:
  virtual ~FolderLock() = default;  // frees it when held

  virtual FolderIdentity identity() const = 0;
  // Takes the lock: waits until no other process holds it, or with `wait` false answers `busy`
  // at once when one does. A lock the program's caller holds and handed down (`flock FOLDER
  // marlowen`) counts as taken.
  [[nodiscard]] virtual LockOutcome take(bool wait) = 0;
  virtual void release() = 0;
};

// Everything the program asks of the operating system.
class System {
 public:
  virtual ~System() = default;

  // The command tail: the text after the program name, where the settings come from.
  virtual std::string commandTail() = 0;

  // Makes the drive named by `letter` current; error 5 when there is no such drive.
  virtual void selectDrive(char letter) = 0;
  // Makes the mail directory the working directory; error 76 for an empty path, a wildcard or
  // a missing one.
  virtual void changeDirectory(std::string_view path) = 0;

  // The messages to look at: the ordinary files of the working directory whose name ends in
  // `extension` in any letter case, in the order the directory yields them.
  virtual std::vector<std::string> listFiles(std::string_view extension) = 0;

  // Opens a message or an entry; nullptr only for OpenMode::updateOrRead when the file is not
  // there. A link at the name is not followed (an entry's is error 75): lines and marks go into
  // the files themselves.
  virtual std::unique_ptr<File> openFile(std::string_view path, OpenMode mode,
                                         NameCase nameCase) = 0;

  // Deletes exactly the one file of that name ("*" and "?" are ordinary characters): an empty
  // entry, a converted message, its suffix file. A read-only file is error 75, not deleted.
  virtual DeleteOutcome deleteFile(std::string_view path, NameCase nameCase) = 0;
  // Deletes the file at the exact name `file.path` only when it is still the file read there
  // (a converted message): another file written under the name since is left for the next run.
  virtual DeleteOutcome deleteFileRead(const FileAtName& file) = 0;

  // Forces the entries a batch of messages wrote to onto the disk, as File::flush does, before
  // their messages are marked. The paths are exact names; a file that is not there (the mailer
  // took it) is passed over. Every file is flushed; the first failure is thrown at the end.
  virtual void flushFiles(const std::vector<std::string>& paths) = 0;
  // Writes `bytes` at `offset` into each of the files: the marks of a batch of messages read
  // before. The paths are exact names; a file not there (deleted since), or another file than
  // the one read (written under the name since), is passed over; a read-only file or a link is
  // error 75 and not written. Every file is written; the first failure is thrown at the end.
  virtual void writeToFiles(const std::vector<FileAtName>& files, std::int64_t offset,
                            std::string_view bytes) = 0;
  // Forces the folder's list of names onto the disk, so that the entries created in it stay
  // after a power cut; a missing folder is error 76.
  virtual void flushFolder(std::string_view path) = 0;

  // The lock that makes runs on the same folder take turns (a queue folder may be named
  // "\QUEUE\" or "C:"), not yet taken; nullptr for a missing folder (the run goes on without,
  // and fails where it uses the folder). A folder that is there but may not be opened is the
  // error the system gives, before the run writes into it.
  virtual std::unique_ptr<FolderLock> folderLock(std::string_view path) = 0;

  // The program's arguments after its name, each as one text (on Windows in the OEM code page,
  // as file names are): the options of a program that takes them one by one.
  virtual std::vector<std::string> arguments() = 0;

  // The names of the ordinary files in the folder at `path` (no folders, no links), in the
  // order the folder yields them; a missing folder is error 76.
  virtual std::vector<std::string> listFolder(std::string_view path) = 0;
  // Makes the folder at `path` unless one stands there; a missing parent is error 76.
  virtual void createFolder(std::string_view path) = 0;
  // Creates an empty file at `path` only if nothing stands at the name (O_CREAT | O_EXCL): a
  // busy flag that other programs create the same way. The name is used exactly.
  virtual CreateOutcome createExclusive(std::string_view path) = 0;
  // Puts a new file holding `bytes` at `path`, which appears whole or not at all and is on disk
  // (its folder's list of names still needs flushFolder); nothing is changed when something
  // stands at the name. The name is used exactly. It is first written under a hidden name
  // beside it, the same on every try (one left by a stopped run is cleared by the next), so
  // callers keep two publishers of one name apart, as a busy flag does.
  virtual CreateOutcome publishFile(std::string_view path, std::string_view bytes) = 0;
  // When the file at `path` (used exactly) was last changed; nothing when it is not there.
  virtual std::optional<std::chrono::system_clock::time_point> modifiedTime(
      std::string_view path) = 0;
  // The full path of the ordinary file that `path` names (a DOS path resolved as the program
  // resolves every path it is given: drive, backslashes, letter case, relative to the working
  // directory), as another program on this system opens it; nothing when no such file exists.
  virtual std::optional<std::string> realPath(std::string_view path) = 0;
  // The line end of text files that other programs of this system read: "\n", on Windows CR LF.
  virtual std::string_view textLineEnd() const { return "\n"; }
  // Whether Ctrl-C has been pressed, for a program that writes no console lines to notice it.
  virtual bool breakRequested() = 0;
  // From now on, a request that the process stop (POSIX: SIGTERM, as a service manager sends,
  // and SIGHUP) is a break request too, for a program that checks breakRequested often and
  // must tidy up on its way out. Windows needs nothing: closing the console, logging off and
  // shutting down are break requests already.
  virtual void takeStopRequestsAsBreak() {}
  // The time of day, to compare with modifiedTime.
  virtual std::chrono::system_clock::time_point wallClock() {
    return std::chrono::system_clock::now();
  }

  // A clock that only goes forward: how long the marks of a batch have waited.
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

  // Where the program shows its lines.
  virtual Console& console() = 0;
};

// The operating system the program runs on, for the command line it was started with.
std::unique_ptr<System> makeSystem(int argc, char** argv);

}  // namespace marlowen
