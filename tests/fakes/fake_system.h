#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_number.h"
#include "common/system.h"
#include "common/text_console.h"

namespace marlowen::testing {

// An operating system held in memory: folders, files of bytes with a read-only flag, a current
// directory, a console on a pipe that records what it is sent, and calls that fail on demand.
//
// Paths are taken as the program hands them over: a leading drive prefix ("C:") is dropped,
// "\" is "/", and a relative path starts at the current directory. The same paths serve the
// set-up and read-back calls below ("\queue\Q-00109L.006" and "/queue/Q-00109L.006" are one
// file). A directory in a path, and the last part under NameCase::anyCase, that does not exist
// as written is matched regardless of letter case.
class FakeSystem final : public System {
 public:
  FakeSystem();
  ~FakeSystem() override;
  FakeSystem(const FakeSystem&) = delete;
  FakeSystem& operator=(const FakeSystem&) = delete;

  // Setting up.
  void setCommandTail(std::string tail) { commandTail_ = std::move(tail); }
  // Makes the folder and the folders above it.
  void makeFolder(std::string_view path);
  // Creates or replaces the file, and the folders above it; a new file is listed last.
  void writeFile(std::string_view path, std::string bytes);
  void setReadOnly(std::string_view path, bool readOnly = true);
  void removeFile(std::string_view path);
  // Ctrl-C: the next console write throws BreakRequest.
  void requestBreak(bool requested = true) { output_.breakRequested_ = requested; }

  // Faults. A fault hits every later call on a path (after the mapping above, e.g.
  // "/queue/Q-00109L.006") that contains `pathPart`, until clearFaults().

  // Writes fail with `number` once `passingWrites` of the writes the fault hits have succeeded;
  // a failing write first puts down `bytesWritten` of its bytes (fewer when it has fewer), as a
  // full disk writes the part of a line it still has room for. A full disk (diskFull) hits only
  // writes that make the file longer: bytes within the file's length are overwritten in place.
  // Any other number hits every write.
  void failWrite(std::string pathPart, ErrorNumber number, int passingWrites = 0,
                 std::size_t bytesWritten = 0);
  // Opening fails with `number`, whatever the mode.
  void failOpen(std::string pathPart, ErrorNumber number);
  // Deleting fails with `number` and leaves the file.
  void failDelete(std::string pathPart, ErrorNumber number);
  // The file is still listed but is gone when the program opens it, as when another program
  // removed it in between.
  void vanishBeforeOpen(std::string_view path);
  void clearFaults();

  // Reading back.
  // The file's bytes; nothing when there is no file of that name.
  std::optional<std::string> file(std::string_view path) const;
  bool isReadOnly(std::string_view path) const;
  // Every file's full path, sorted: what the system holds, to compare before and after a run.
  std::vector<std::string> filePaths() const;
  const std::string& currentDirectory() const { return currentDirectory_; }
  // What the console was sent since it was last started, on a pipe: no escape sequences.
  const std::string& consoleText() const { return output_.bytes_; }
  // A fresh console with nothing recorded, as the next process gets.
  void restartConsole();

  // The System the program sees.
  std::string commandTail() override { return commandTail_; }
  void selectDrive(char letter) override;
  void changeDirectory(std::string_view path) override;
  std::vector<std::string> listFiles(std::string_view extension) override;
  std::unique_ptr<File> openFile(std::string_view path, OpenMode mode, NameCase nameCase) override;
  DeleteOutcome deleteFile(std::string_view path, NameCase nameCase) override;
  Console& console() override { return *console_; }

 private:
  friend class FakeFile;

  struct Node {
    bool folder = false;
    bool readOnly = false;
    std::string bytes;
    std::uint64_t created = 0;  // the listing order
  };

  class RecordingOutput final : public ConsoleOutput {
   public:
    void put(std::string_view bytes) override { bytes_ += bytes; }
    bool isTerminal() const override { return false; }
    int screenHeight() const override { return 25; }
    bool breakRequested() const override { return breakRequested_; }

    std::string bytes_;
    bool breakRequested_ = false;
  };

  struct WriteFault {
    std::string pathPart;
    ErrorNumber number;
    int passingWrites;
    std::size_t bytesWritten;
    int writesSeen = 0;
  };
  struct CallFault {
    std::string pathPart;
    ErrorNumber number;
  };

  // The full path, with "." and ".." taken out: "\queue\X" -> "/queue/X", "X" -> "/mail/X".
  std::string fullPath(std::string_view path) const;
  // The full path of what is there, matching letter case as the class comment tells.
  std::string resolve(std::string_view path, NameCase nameCase) const;
  std::shared_ptr<Node> find(const std::string& fullPath) const;
  bool isFolder(const std::string& fullPath) const;
  static const CallFault* matching(const std::vector<CallFault>& faults, const std::string& path);
  // One write of an open file, with the faults applied.
  void write(const std::string& path, Node& node, std::int64_t offset, std::string_view bytes);

  std::string commandTail_;
  std::string currentDirectory_ = "/";
  std::map<std::string, std::shared_ptr<Node>> nodes_;  // by full path; "/" is always there
  std::uint64_t nextCreated_ = 0;

  std::vector<WriteFault> writeFaults_;
  std::vector<CallFault> openFaults_;
  std::vector<CallFault> deleteFaults_;
  std::set<std::string> vanishing_;

  RecordingOutput output_;
  std::unique_ptr<TextConsole> console_;
};

struct FakeRun {
  int exitStatus = -1;
  std::string console;  // what this run showed
};

// Runs the whole program on `system`, with its command tail, on a fresh console.
FakeRun runOnFake(FakeSystem& system);

}  // namespace marlowen::testing
