#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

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
  // All of `bytes` at `offset`, or RunError (a failed write may have left part of them).
  virtual void writeAt(std::int64_t offset, std::string_view bytes) = 0;
  virtual std::int64_t length() = 0;
  // Cuts the file to `newLength` bytes.
  virtual void setLength(std::int64_t newLength) = 0;
  // False when the file may only be read (it is read-only, or was opened so).
  virtual bool writable() const = 0;
};

enum class OpenMode {
  updateOrRead,    // read and write; read only when the file is read-only; never created
  updateOrCreate,  // read and write, created empty when missing; a read-only file is error 75
};

enum class DeleteOutcome { deleted, notThere };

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

  // Opens a file; nullptr only for updateOrRead when the file does not exist.
  virtual std::unique_ptr<File> openFile(std::string_view path, OpenMode mode,
                                         NameCase nameCase) = 0;
  // Deletes exactly the one file of that name ("*" and "?" are ordinary characters). A
  // read-only file is error 75, not deleted.
  virtual DeleteOutcome deleteFile(std::string_view path, NameCase nameCase) = 0;

  virtual Console& console() = 0;
};

// The operating system the program runs on, for the command line it was started with.
std::unique_ptr<System> makeSystem(int argc, char** argv);

}  // namespace marlowen
