#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

  // The full path the fake gives a DOS path: the drive prefix dropped, "\" as "/", relative
  // to `currentDirectory`, "." and ".." taken out. ("..\queue\X", "/mail") -> "/queue/X".
  static std::string fullPathFrom(std::string_view path, std::string_view currentDirectory);

  // Setting up.
  void setCommandTail(std::string tail) { commandTail_ = std::move(tail); }
  void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  // Makes the folder and the folders above it.
  void makeFolder(std::string_view path);
  // Creates or replaces the file, and the folders above it; a new file is listed last.
  void writeFile(std::string_view path, std::string bytes);
  void setReadOnly(std::string_view path, bool readOnly = true);
  void removeFile(std::string_view path);
  // Another file under the name: the old one deleted and a new one written, or a new one renamed
  // over it (the same to the program: the name leads to another file).
  void replaceFile(std::string_view path, std::string bytes);
  // `elsewhere` runs once, just before the program's first operation logged as `operation`
  // ("flush /queue/Q-00109L.006", see operationLog): what another program does meanwhile.
  void beforeOperation(std::string operation, std::function<void()> elsewhere);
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
  // Forcing the file to disk (File::flush, flushFiles) fails with `number`.
  void failFlush(std::string pathPart, ErrorNumber number);
  // Closing the file with File::close fails with `number` (the file is closed all the same).
  void failClose(std::string pathPart, ErrorNumber number);
  // Deleting fails with `number` and leaves the file.
  void failDelete(std::string pathPart, ErrorNumber number);
  // The file is still listed but is gone when the program opens it, as when another program
  // removed it in between.
  void vanishBeforeOpen(std::string_view path);
  // The file is deleted from its name just after the program opens it (the open file keeps its
  // bytes): a second look by name, or an open for writing, finds it gone.
  void vanishAfterOpen(std::string_view path);
  void clearFaults();

  // Reading back.
  // The file's bytes; nothing when there is no file of that name.
  std::optional<std::string> file(std::string_view path) const;
  bool isReadOnly(std::string_view path) const;
  // The file at `path` now, as the program would have found it there.
  FileAtName fileAt(std::string_view path) const;
  // Every file's full path, sorted: what the system holds, to compare before and after a run.
  std::vector<std::string> filePaths() const;
  const std::string& currentDirectory() const { return currentDirectory_; }
  // What the console was sent since it was last started, on a pipe: no escape sequences.
  const std::string& consoleText() const { return output_.bytes_; }
  // A fresh console with nothing recorded, as the next process gets.
  void restartConsole();

  // Stops and crashes. Every call that changes a file or forces one to disk counts as one
  // operation: a write, a cut (setLength), a creation, a delete, a flush of a file (each path
  // of flushFiles) or of a folder. What the set-up calls above do counts as on disk already.

  // The operations the program made since the last stopAfter() or powerCut().
  std::uint64_t operations() const { return operations_; }
  // Each operation as "write /queue/X", "cut", "create", "delete", "flush", "flush folder", in
  // order, since the last stopAfter() or powerCut().
  const std::vector<std::string>& operationLog() const { return operationLog_; }
  // The program dies when it attempts operation `count` + 1, as by SIGKILL: that operation and
  // every later call throw ProgramKilled (the program cannot catch it) and change nothing;
  // what was written stays. Also starts the count afresh; a later stopAfter() revives.
  void stopAfter(std::uint64_t count);
  // As stopAfter, but when the operation the program dies at is a write, the first
  // `bytesWritten` of its bytes reach the file (fewer when it has fewer): a write torn by the
  // kill.
  void stopMidWrite(std::uint64_t count, std::size_t bytesWritten);
  // Runs without a stop from now on, counting afresh.
  void runFreely() { stopAfter(noStop); }
  // Ctrl-C once `count` operations have been made (counted as for stopAfter, which must come
  // first): the console write after that operation throws BreakRequest.
  void requestBreakAfter(std::uint64_t count) { breakAfter_ = count; }

  // Folder locks (System::folderLock). Another run holds the folder's lock: the program's
  // take(false) finds it busy; when the program waits for it, `whileWaiting` runs (the other
  // run's work, done while the program waits) and the lock is then free.
  void holdLockElsewhere(std::string_view folder, std::function<void()> whileWaiting);
  // What the program did with folder locks, in order: "wait /queue", "take /mail",
  // "release /mail" (folders as full paths).
  const std::vector<std::string>& lockLog() const { return lockLog_; }
  // The folder's file system offers no lock: take() answers unavailable ("unavailable /queue"
  // in the lock log).
  void offerNoLock(std::string_view folder) { noLockOn_.insert(fullPath(folder)); }
  // Whether the program holds the lock of the folder now.
  bool holdsLock(std::string_view folder) const;

  // The clock the program reads (System::now) stands still until moved on.
  void advanceClock(std::chrono::milliseconds by) { clock_ += by; }
  // So does the time of day (System::wallClock); files take it as their time when changed.
  void advanceWallClock(std::chrono::seconds by) { wallClock_ += by; }
  // Gives the file the time of day `age` ago as its time of change.
  void setAge(std::string_view path, std::chrono::seconds age);
  // From now on, every open of a message (OpenMode::updateOrRead) moves the clock on by `step`
  // first: each message then takes that long.
  void advanceClockAtEachMessage(std::chrono::milliseconds step) { messageStep_ = step; }

  // What a power cut leaves of the files, for each change not yet forced to disk.
  enum class PowerCut {
    allLost,   // every write since a file's last flush, every unflushed creation and delete
    keptEach,  // for each file, the writes since its flush lost from a point chosen at random
               // on; each unflushed creation or delete of a name kept or lost at random
  };
  // The power fails now: the files become what the disk held (see PowerCut), and the system
  // starts afresh from there, everything on disk and no stop set. `seed` makes the random
  // choices of keptEach.
  void powerCut(PowerCut model, std::uint32_t seed = 0);

  // The System the program sees.
  std::string commandTail() override { return commandTail_; }
  void selectDrive(char letter) override;
  void changeDirectory(std::string_view path) override;
  void flushFiles(const std::vector<std::string>& paths) override;
  void flushFolder(std::string_view path) override;
  void writeToFiles(const std::vector<FileAtName>& files, std::int64_t offset,
                    std::string_view bytes) override;
  std::vector<std::string> listFiles(std::string_view extension) override;
  std::unique_ptr<File> openFile(std::string_view path, OpenMode mode, NameCase nameCase) override;
  DeleteOutcome deleteFile(std::string_view path, NameCase nameCase) override;
  DeleteOutcome deleteFileRead(const FileAtName& file) override;
  std::unique_ptr<FolderLock> folderLock(std::string_view path) override;
  std::chrono::steady_clock::time_point now() override { return clock_; }
  std::vector<std::string> arguments() override { return arguments_; }
  std::vector<std::string> listFolder(std::string_view path) override;
  void createFolder(std::string_view path) override;
  CreateOutcome createExclusive(std::string_view path) override;
  CreateOutcome publishFile(std::string_view path, std::string_view bytes) override;
  std::optional<std::chrono::system_clock::time_point> modifiedTime(std::string_view path) override;
  std::optional<std::string> realPath(std::string_view path) override;
  bool breakRequested() override { return output_.breakRequested_; }
  std::chrono::system_clock::time_point wallClock() override { return wallClock_; }
  Console& console() override { return *console_; }

 private:
  friend class FakeFile;
  friend class FakeFolderLock;

  struct Node {
    bool folder = false;
    bool readOnly = false;
    std::string bytes;
    std::uint64_t created = 0;  // the listing order
    std::chrono::system_clock::time_point modified{};
    // The bytes as of the last flush, and after each change since, oldest first.
    std::string flushedBytes;
    std::vector<std::string> unflushedChanges;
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
  // Counts an operation of the program, or stops the program dead (see stopAfter).
  void operation(std::string_view what, const std::string& path);
  // Throws ProgramKilled once the program has been stopped.
  void checkAlive() const;
  bool nameTakenForCreation(const std::string& full);
  // After a change of the file's bytes, which a power cut may take back until a flush.
  static void changed(Node& node);
  void flushNode(const std::string& path, Node& node);
  // The names under `folder` as they are now become the ones a power cut keeps.
  void flushNames(const std::string& folder);

  static constexpr std::uint64_t noStop = ~std::uint64_t{0};

  std::string commandTail_;
  std::string currentDirectory_ = "/";
  std::map<std::string, std::shared_ptr<Node>> nodes_;  // by full path; "/" is always there
  std::uint64_t nextCreated_ = 0;

  std::vector<WriteFault> writeFaults_;
  std::vector<CallFault> openFaults_;
  std::vector<CallFault> deleteFaults_;
  std::vector<CallFault> flushFaults_;
  std::vector<CallFault> closeFaults_;
  std::set<std::string> vanishing_;
  std::set<std::string> vanishingAfterOpen_;
  std::map<std::string, std::function<void()>> beforeOperation_;

  // The names the disk holds for certain: those of the last flush of their folder.
  std::map<std::string, std::shared_ptr<Node>> namesOnDisk_;
  std::uint64_t operations_ = 0;
  std::uint64_t stopAfter_ = noStop;
  std::uint64_t breakAfter_ = noStop;
  bool killed_ = false;
  std::optional<std::size_t> tornBytes_;
  std::vector<std::string> operationLog_;

  std::map<std::string, std::function<void()>> heldElsewhere_;
  std::set<std::string> heldByProgram_;
  std::set<std::string> noLockOn_;
  std::vector<std::string> lockLog_;
  std::chrono::steady_clock::time_point clock_{};
  std::chrono::system_clock::time_point wallClock_ =
      std::chrono::system_clock::from_time_t(1798761600);  // 2027-01-01
  std::vector<std::string> arguments_;
  std::chrono::milliseconds messageStep_{0};

  RecordingOutput output_;
  std::unique_ptr<TextConsole> console_;
};

// Thrown by every call of a FakeSystem once the program has been stopped dead (stopAfter).
// It is no std::exception, so nothing in the program catches it.
struct ProgramKilled {};

struct FakeRun {
  int exitStatus = -1;
  std::string console;  // what this run showed
};

// Runs the whole program on `system`, with its command tail, on a fresh console.
FakeRun runOnFake(FakeSystem& system);
// The same, for a run that may be stopped dead: then its exit status is -1.
FakeRun runOnFakeUntilStopped(FakeSystem& system);

}  // namespace marlowen::testing
