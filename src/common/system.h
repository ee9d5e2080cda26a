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

// One open file. Failures throw RunError; the destructor closes the file.
class File {
 public:
  virtual ~File() = default;

  // Up to `count` bytes from `offset`; fewer (or none) at the end of the file.
  virtual std::string readAt(std::int64_t offset, std::size_t count) = 0;
  // The same bytes, up to `into.size()` of them, put at the start of `into`; returns how many.
  // A file type may override it to read in place.
  virtual std::size_t readInto(std::int64_t offset, std::span<char> into) {
    const std::string bytes = readAt(offset, into.size());
    std::copy(bytes.begin(), bytes.end(), into.begin());
    return bytes.size();
  }
  // All of `bytes` at `offset`, or RunError (a failed write may have left part of them).
  virtual void writeAt(std::int64_t offset, std::string_view bytes) = 0;
  // All of `bytes` at the end of the file as it stands at that moment, in one append that the
  // system makes whole: a line of another program's append cannot land on these bytes.
  virtual void append(std::string_view bytes) = 0;
  virtual std::int64_t length() = 0;
  // Cuts the file to `newLength` bytes.
  virtual void setLength(std::int64_t newLength) = 0;
  // False when the file may only be read (it is read-only, or was opened so).
  virtual bool writable() const = 0;
  // The error a write meets when writable() is false: 75, a read-only file, unless the system
  // tells another cause (on Windows 70 for a file another program holds open, sharing reading
  // only).
  virtual ErrorNumber writeRefusal() const { return ErrorNumber::pathFileAccessError; }
  // True when writable() found the file gone from its name (another program deleted it after
  // it was opened): it is then not writable either.
  virtual bool vanished() const { return false; }
  // Forces what was written to the file onto the disk, so that a power cut cannot take it back.
  virtual void flush() = 0;
  // Closes the file and reports a failed close (a write the system could not complete after
  // all); the file may not be used afterwards. The destructor closes silently when this was
  // not called.
  virtual void close() = 0;
};

enum class OpenMode {
  read,            // for reading, never created; writable() tells whether it could be written
  updateOrCreate,  // read and write, created empty when missing; a read-only file is error 75
};

enum class DeleteOutcome { deleted, notThere };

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

// A lock on a folder that other runs of the program take too, so that runs on the same folder
// take turns. It creates no file, and the end of the process frees it.
class FolderLock {
 public:
  virtual ~FolderLock() = default;  // frees it when held

  virtual FolderIdentity identity() const = 0;
  // Takes the lock: waits until no other process holds it, or with `wait` false returns false
  // at once when one does. A folder whose file system offers no lock counts as taken.
  virtual bool take(bool wait) = 0;
  virtual void release() = 0;
};

// Everything the program asks of the operating system.
class System {
 public:
  virtual ~System() = default;

  // The command tail: the text after the program name, as the program receives it.
  virtual std::string commandTail() = 0;

  // Makes the drive named by `letter` current; error 5 when there is no such drive.
  virtual void selectDrive(char letter) = 0;
  // Changes the current directory; error 76 for an empty path, a wildcard or a missing one.
  virtual void changeDirectory(std::string_view path) = 0;

  // Names of the ordinary files in the current directory whose name ends in `extension`, in
  // any letter case, in the order the directory yields them.
  virtual std::vector<std::string> listFiles(std::string_view extension) = 0;

  // Opens a file; nullptr only for OpenMode::read when the file does not exist.
  virtual std::unique_ptr<File> openFile(std::string_view path, OpenMode mode,
                                         NameCase nameCase) = 0;
  // The length of the file at `path` as openFile(path, OpenMode::updateOrCreate, nameCase)
  // and length() would learn it, with the same RunError where that open fails (a read-only
  // file, a folder or a link at the name 75, a missing folder 76, a folder that takes no new
  // file 75 or 70, no room for one 61), but learnt without opening the file where a look can
  // tell. A missing file is created only where the look cannot tell that creating it would
  // succeed; then it is created as the open creates it, and its length 0 returned.
  // std::nullopt: there is no file there and none was made. An entry holding one line -> 26;
  // a missing entry in a writable folder with room -> std::nullopt. On Windows: the attributes
  // from GetFileAttributesExA tell a read-only file, a folder or a link; everything else (a file
  // another program holds, a missing one) is learnt by the open (never std::nullopt).
  virtual std::optional<std::int64_t> lengthForUpdate(std::string_view path, NameCase nameCase) = 0;

  // Deletes exactly the one file of that name ("*" and "?" are ordinary characters). A
  // read-only file is error 75, not deleted.
  virtual DeleteOutcome deleteFile(std::string_view path, NameCase nameCase) = 0;
  // Deletes the file of exactly that name, which the caller has just found writable (an open
  // for writing or lengthForUpdate), without looking at it again; a folder there is error 75,
  // a file no longer there notThere. On Windows: DeleteFileA, as deleteFile.
  virtual DeleteOutcome deleteWritableFile(std::string_view path) = 0;

  // Forces what was written to each of the files onto the disk, as File::flush does, all of
  // them side by side, so that many files cost little more than one. The paths are looked up
  // as openFile does with NameCase::exact; a file that is not there (the mailer took it) is
  // passed over. The first failure is thrown once every flush has ended. On Windows:
  // FlushFileBuffers on each file, one after the other.
  virtual void flushFiles(const std::vector<std::string>& paths) = 0;
  // Writes `bytes` at `offset` into each of the files, several at a time: many small writes to
  // files the program has already read cost little more than one. Each file is looked up as
  // openFile does with NameCase::exact, opened for writing without following a link and closed
  // with a checked close; a file that is not there (deleted since) is passed over, a read-only
  // file or a link is error 75 and not written. The other files are written all the same; the
  // first failure is thrown once every write has ended. On Windows: CreateFileA, WriteFile and
  // CloseHandle for each file, one after the other.
  virtual void writeToFiles(const std::vector<std::string>& paths, std::int64_t offset,
                            std::string_view bytes) = 0;
  // Forces the folder's own list of names onto the disk, so that the files created in it (and
  // those deleted) stay so after a power cut; a missing folder is error 76. On NTFS the names
  // are kept by the file system's journal, and this does nothing.
  virtual void flushFolder(std::string_view path) = 0;

  // The lock of the folder at `path` (a queue folder may be named "\QUEUE\" or "C:"), not yet
  // taken; nullptr when the folder cannot be opened to lock it (a missing one: the run goes on
  // without, and fails where it uses the folder). On Windows a named mutex in the "Global"
  // namespace, named from the folder's identity.
  virtual std::unique_ptr<FolderLock> folderLock(std::string_view path) = 0;

  // A clock that only goes forward: how long the marks of a batch have waited.
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

  virtual Console& console() = 0;
};

// The operating system the program runs on, for the command line it was started with.
std::unique_ptr<System> makeSystem(int argc, char** argv);

}  // namespace marlowen
