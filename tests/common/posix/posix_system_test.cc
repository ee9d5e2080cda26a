// The real system layer on real files: what its calls report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/posix/posix_file.h"
#include "common/system.h"
#include "support/fails_with.h"
#include "support/file_system_probe.h"
#include "support/temp_folder.h"

namespace marlowen {
namespace {

namespace fs = std::filesystem;
using testing::failsWith;

// The argument list is static, so its pointers stay valid for as long as a system made from it
// lives. It holds the program name alone, closed by the null pointer that ends an argv.
std::unique_ptr<System> realSystem() {
  static char programName[] = "marlowen";
  static char* arguments[] = {programName, nullptr};
  return makeSystem(1, arguments);
}

// The file at `path` as the system finds it now; a file not there gets no identity.
FileAtName fileAt(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return {testing::dosPath(path), {}};
  }
  return {testing::dosPath(path), posix::fileIdentityOf(status)};
}

// While it stands, files of this process grow to `bytes` at most: a write beyond fails with
// EFBIG (SIGXFSZ ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*savedSignal_)(int) = SIG_DFL;
};

TEST(PosixSystem, GivesTheRunTimeErrorOfWhatTheSystemRefuses) {
  testing::TempFolder temp;
  if (!testing::makesLinks(temp.path()) || !testing::keepsReadOnly(temp.path())) {
    GTEST_SKIP() << testing::noLinks << ", or " << testing::noReadOnly;
  }
  const std::string root = testing::dosPath(temp.path());
  temp.writeFile("1.MSG", "message");
  temp.writeFile("RO.006", "N T A A\r\n");
  ASSERT_EQ(::chmod((temp.path() / "RO.006").c_str(), 0444), 0);
  temp.makeFolder("FOLDER");
  fs::create_symlink("1.MSG", temp.path() / "LINK.006");
  ASSERT_EQ(::mkfifo((temp.path() / "FIFO.006").c_str(), 0666), 0);
  const auto system = realSystem();
  const auto open = [&](const std::string& name, OpenMode mode) {
    return [&system, path = root + "\\" + name, mode] {
      system->openFile(path, mode, NameCase::exact);
    };
  };
  const auto remove = [&](const std::string& name) {
    return [&system, path = root + "\\" + name] { system->deleteFile(path, NameCase::exact); };
  };
  struct Case {
    const char* name;
    std::function<void()> call;
    ErrorNumber number;
  };
  const Case cases[] = {
      {"entry in a missing folder", open("NOWHERE\\Q.006", OpenMode::updateOrCreate),
       ErrorNumber::pathNotFound},
      {"entry under a file", open("1.MSG\\Q.006", OpenMode::updateOrCreate),
       ErrorNumber::pathNotFound},
      {"entry name too long", open(std::string(300, 'Q'), OpenMode::updateOrCreate),
       ErrorNumber::pathNotFound},
      {"folder as an entry", open("FOLDER", OpenMode::updateOrCreate),
       ErrorNumber::pathFileAccessError},
      {"folder as a message", open("FOLDER", OpenMode::updateOrRead),
       ErrorNumber::pathFileAccessError},
      {"link as an entry", open("LINK.006", OpenMode::updateOrCreate),
       ErrorNumber::pathFileAccessError},
      {"link as a message", open("LINK.006", OpenMode::updateOrRead),
       ErrorNumber::pathFileAccessError},
      {"read-only entry, whoever runs it", open("RO.006", OpenMode::updateOrCreate),
       ErrorNumber::pathFileAccessError},
      {"read-only file deleted", remove("RO.006"), ErrorNumber::pathFileAccessError},
      {"folder deleted", remove("FOLDER"), ErrorNumber::pathFileAccessError},
      {"missing mail directory", [&] { system->changeDirectory(root + "\\NOWHERE"); },
       ErrorNumber::pathNotFound},
      {"missing queue folder flushed", [&] { system->flushFolder(root + "\\NOWHERE"); },
       ErrorNumber::pathNotFound},
      // Opened without waiting for a writer, and refused: no line goes into a FIFO or a device.
      {"FIFO as an entry", open("FIFO.006", OpenMode::updateOrCreate),
       ErrorNumber::pathFileAccessError},
      {"FIFO flushed", [&] { system->flushFiles({root + "\\FIFO.006"}); },
       ErrorNumber::pathFileAccessError},
      {"device as an entry",
       [&] { system->openFile("/dev/null", OpenMode::updateOrCreate, NameCase::exact); },
       ErrorNumber::pathFileAccessError},
      {"file size limit, as a full disk",
       [&] {
         const auto file =
             system->openFile(root + "\\BIG.006", OpenMode::updateOrCreate, NameCase::exact);
         const FileSizeLimit limit(4);
         file->writeAt(0, "N T A.ZIP A.ZIP\r\n");
       },
       ErrorNumber::diskFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(c.call, failsWith(c.number));
  }
  EXPECT_EQ(testing::readFile(temp.path() / "1.MSG"), "message");
  EXPECT_EQ(testing::readFile(temp.path() / "RO.006"), "N T A A\r\n");
  EXPECT_TRUE(fs::is_directory(temp.path() / "FOLDER"));
}

TEST(PosixSystem, TellsAReadOnlyMessageWhoeverRunsTheProgram) {
  testing::TempFolder temp;
  if (!testing::keepsReadOnly(temp.path())) {
    GTEST_SKIP() << testing::noReadOnly;
  }
  const std::string message = testing::dosPath(temp.writeFile("1.MSG", "message"));
  ASSERT_EQ(::chmod((temp.path() / "1.MSG").c_str(), 0444), 0);
  const auto system = realSystem();
  const std::unique_ptr<File> file =
      system->openFile(message, OpenMode::updateOrRead, NameCase::exact);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->writeAccess(), WriteAccess::readOnly);
  EXPECT_EQ(file->length(), 7);
  EXPECT_EQ(file->readAt(2, 100), "ssage");
  EXPECT_EQ(system->openFile(message + "X", OpenMode::updateOrRead, NameCase::exact), nullptr);
  EXPECT_FALSE(fs::exists(temp.path() / "1.MSGX"));
}

TEST(PosixFile, TellsAFileDeletedSinceItWasOpened) {
  testing::TempFolder temp;
  const std::filesystem::path message = temp.writeFile("1.MSG", "x");
  const auto system = realSystem();
  const std::unique_ptr<File> opened =
      system->openFile(message.string(), OpenMode::updateOrRead, NameCase::exact);
  ASSERT_NE(opened, nullptr);
  std::filesystem::remove(message);
  EXPECT_EQ(opened->writeAccess(), WriteAccess::vanished);
}

// Two handles on one entry stand for two programs adding lines to it. An append must go to the end
// as it is at that moment, not as it was when the handle was opened.
TEST(PosixFile, AppendsAtTheEndAsItStandsNow) {
  testing::TempFolder temp;
  const std::filesystem::path entry = temp.writeFile("Q", "N T A A\r\n");
  const auto system = realSystem();
  const std::unique_ptr<File> first =
      system->openFile(entry.string(), OpenMode::updateOrCreate, NameCase::exact);
  const std::unique_ptr<File> second =
      system->openFile(entry.string(), OpenMode::updateOrCreate, NameCase::exact);
  // Both handles see 9 bytes here. After the first append the file has 18, so the second line
  // belongs at 18; written at 9 it would replace the first.
  ASSERT_EQ(first->length(), second->length());
  first->append("N T B B\r\n");
  second->append("N T C C\r\n");
  // A positioned write after the appends goes where it is told.
  second->writeAt(0, "H");
  first->close();
  second->close();
  EXPECT_EQ(testing::readFile(entry), "H T A A\r\nN T B B\r\nN T C C\r\n");
}

TEST(PosixSystem, LocksAFolderAsFlockDoes) {
  testing::TempFolder temp;
  temp.writeFile("queue/x", "");
  const auto system = realSystem();
  // Found in any case; where two spellings are two folders to the kernel (FAT through FUSE),
  // two locks too, so there it is spelled as on disk.
  const bool twoFolders = testing::letterCasesIn(temp.path()) == testing::LetterCases::twoFiles;
  const std::string queue = testing::dosPath(temp.path() / (twoFolders ? "queue" : "QUEUE"));
  const std::unique_ptr<FolderLock> mine = system->folderLock(queue + "\\");
  const std::unique_ptr<FolderLock> other = system->folderLock(queue);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(mine->identity(), other->identity());
  EXPECT_NE(mine->identity(), system->folderLock(testing::dosPath(temp.path()))->identity());
  EXPECT_EQ(system->folderLock(queue + "\\NOWHERE"), nullptr);
  EXPECT_EQ(mine->take(false), LockOutcome::taken);
  // Two descriptors are two holders, as two processes are.
  EXPECT_EQ(other->take(false), LockOutcome::busy);
  // What `flock QUEUE COMMAND` takes, from another descriptor: it must wait too.
  const int flockDescriptor = ::open((temp.path() / "queue").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(flockDescriptor, 0);
  EXPECT_NE(::flock(flockDescriptor, LOCK_EX | LOCK_NB), 0);
  mine->release();
  EXPECT_EQ(other->take(false), LockOutcome::taken);
  other->release();
  EXPECT_EQ(::flock(flockDescriptor, LOCK_EX | LOCK_NB), 0);
  ::close(flockDescriptor);
}

// For a delete, a missing file or folder is an outcome and not an error, in contrast to opening an
// entry in a missing folder, which throws.
TEST(PosixSystem, DeletesThroughTheLetterCaseMatch) {
  testing::TempFolder temp;
  temp.writeFile("In/File.TIC", "x");
  const auto system = realSystem();
  const std::string in = testing::dosPath(temp.path() / "IN");
  struct Case {
    const char* name;
    std::string path;
    DeleteOutcome outcome;
  };
  // The order matters: the second case deletes the file, and the third repeats the same path to
  // find it gone. The first goes through the file as if it were a folder and must leave it in
  // place for the second.
  const Case cases[] = {
      {"a file taken for a folder", in + "\\FILE.TIC\\X", DeleteOutcome::notThere},
      {"found in another case", in + "\\FILE.tic", DeleteOutcome::deleted},
      {"missing after the case match", in + "\\FILE.tic", DeleteOutcome::notThere},
      {"folder missing", in + "\\NOWHERE\\FILE.TIC", DeleteOutcome::notThere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(system->deleteFile(c.path, NameCase::anyCase), c.outcome);
  }
  EXPECT_EQ(system->openFile(in + "\\FILE.TIC", OpenMode::updateOrRead, NameCase::anyCase),
            nullptr);
  EXPECT_THAT(
      [&] { system->openFile(in + "\\NOWHERE\\A", OpenMode::updateOrCreate, NameCase::anyCase); },
      failsWith(ErrorNumber::pathNotFound));
}

TEST(PosixSystem, WritesAndFlushesEveryFileOfABatchThatIsThere) {
  testing::TempFolder temp;
  if (!testing::makesLinks(temp.path()) || !testing::keepsReadOnly(temp.path())) {
    GTEST_SKIP() << testing::noLinks << ", or " << testing::noReadOnly;
  }
  // Enough files for many threads, the failures among them; the first in order is thrown.
  std::vector<FileAtName> files;
  for (int number = 0; number < 200; ++number) {
    files.push_back(fileAt(temp.writeFile(std::to_string(number) + ".MSG", "message")));
  }
  ASSERT_EQ(::chmod((temp.path() / "150.MSG").c_str(), 0444), 0);
  files.insert(files.begin() + 120, fileAt(temp.path() / "GONE.MSG"));
  fs::create_symlink("7.MSG", temp.path() / "LINK.MSG");
  const std::string link = testing::dosPath(temp.path() / "LINK.MSG");
  files.insert(files.begin() + 170, fileAt(temp.path() / "7.MSG"));
  files[170].path = link;
  const auto system = realSystem();

  EXPECT_THAT([&] { system->writeToFiles(files, 2, "XY"); },
              failsWith(ErrorNumber::pathFileAccessError));
  for (int number = 0; number < 200; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(testing::readFile(temp.path() / (std::to_string(number) + ".MSG")),
              number == 150 ? "message" : "meXYage");
  }
  EXPECT_FALSE(fs::exists(temp.path() / "GONE.MSG"));

  std::vector<std::string> names;
  for (const FileAtName& file : files) {
    names.push_back(file.path);
  }
  EXPECT_THAT([&] { system->flushFiles(names); }, failsWith(ErrorNumber::pathFileAccessError));
  std::erase(names, link);
  system->flushFiles(names);
  EXPECT_FALSE(fs::exists(temp.path() / "GONE.MSG"));
}

TEST(PosixSystem, PublishesANewFileWholeAndLeavesNoTemporaryBehind) {
  testing::TempFolder temp;
  // What a publish stopped dead before its move left: cleared, never published.
  temp.writeFile(".00000001.clo.new", "half");
  const std::string flowFile = testing::dosPath(temp.path() / "00000001.clo");
  const auto system = realSystem();
  const auto namesInFolder = [&temp] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  };

  EXPECT_EQ(system->publishFile(flowFile, "/files/a.zip\n"), CreateOutcome::created);
  EXPECT_EQ(testing::readFile(temp.path() / "00000001.clo"), "/files/a.zip\n");
  EXPECT_EQ(namesInFolder(), std::vector<std::string>{"00000001.clo"});

  EXPECT_EQ(system->publishFile(flowFile, "/files/b.zip\n"), CreateOutcome::nameTaken);
  EXPECT_EQ(testing::readFile(temp.path() / "00000001.clo"), "/files/a.zip\n");
  EXPECT_EQ(namesInFolder(), std::vector<std::string>{"00000001.clo"});
}

// Another program deletes the message and writes a new one under its name, or saves a new
// one over it by rename, between the run's read and its mark or its delete: the new message is
// neither marked nor deleted.
TEST(PosixSystem, MarksAndDeletesOnlyTheFileThatWasRead) {
  const auto writeNew = [](const fs::path& path) {
    std::ofstream(path, std::ios::binary) << "new one";
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> replace;
  };
  const Case cases[] = {
      {"deleted and written anew",
       [&](const fs::path& message) {
         fs::remove(message);
         writeNew(message);
       }},
      {"saved over by rename",
       [&](const fs::path& message) {
         const fs::path saved = message.string() + ".new";
         writeNew(saved);
         fs::rename(saved, message);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder temp;
    const fs::path marked = temp.writeFile("1.MSG", "message");
    const fs::path deleted = temp.writeFile("2.MSG", "message");
    const FileAtName markedRead = fileAt(marked);
    const FileAtName deletedRead = fileAt(deleted);
    // ext4 gives the new files the old ones' inodes, often: their times tell them apart.
    c.replace(marked);
    c.replace(deleted);
    const auto system = realSystem();
    system->writeToFiles({markedRead}, 2, "XY");
    EXPECT_EQ(system->deleteFileRead(deletedRead), DeleteOutcome::otherFile);
    EXPECT_EQ(testing::readFile(marked), "new one");
    EXPECT_EQ(testing::readFile(deleted), "new one");
    // The file itself, once more at its name, is marked and deleted.
    system->writeToFiles({fileAt(marked)}, 2, "XY");
    EXPECT_EQ(testing::readFile(marked), "neXYone");
    EXPECT_EQ(system->deleteFileRead(fileAt(deleted)), DeleteOutcome::deleted);
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_EQ(system->deleteFileRead(deletedRead), DeleteOutcome::notThere);
  }
}

// Some systems (NetBSD) let fdatasync flush only a descriptor open for writing.
TEST(PosixFile, FlushesAnEntryThroughADescriptorOpenForWriting) {
  testing::TempFolder temp;
  const fs::path entry = temp.writeFile("Q-1", "N T A A\r\n");
  const auto system = realSystem();
  const std::unique_ptr<File> opened =
      system->openFile(testing::dosPath(entry), OpenMode::updateOrCreate, NameCase::exact);
  EXPECT_EQ(opened->writeAccess(), WriteAccess::granted);
  system->flushFiles({testing::dosPath(entry)});
  // A read-only entry is still flushed, by fsync where fdatasync refuses.
  ASSERT_EQ(::chmod(entry.c_str(), 0444), 0);
  system->flushFiles({testing::dosPath(entry)});
}

// What cannot be forced to disk is a failure, not a flush: its marks are not written.
TEST(PosixFile, FailsToFlushWhatHasNoDiskBehindIt) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  posix::PosixFile pipe(ends[1], true);
  EXPECT_THAT([&] { pipe.flush(); }, failsWith(ErrorNumber::deviceIoError));
}

// Two programs appending to one entry at once (two runs where the folder lock is not to be had)
// each put down their lines whole, after each other's: none lands on another.
TEST(PosixFile, AppendsOfTwoWritersAtOnceKeepEveryLine) {
  testing::TempFolder temp;
  const std::string entry = testing::dosPath(temp.path() / "Q-1");
  constexpr int linesEach = 5000;
  // Each writer has a system of its own, as each run does; made here, one after the other, as
  // a process makes its one system before it starts any thread.
  const auto firstSystem = realSystem();
  const auto secondSystem = realSystem();
  // One opens the entry as an append does, the other for update, turning appends on itself.
  const auto writer = [&entry](System* system, char name, OpenMode mode) {
    const std::unique_ptr<File> file = system->openFile(entry, mode, NameCase::exact);
    for (int line = 0; line < linesEach; ++line) {
      file->append(std::string("N T ") + name + std::to_string(line) + ".ZIP X\r\n");
    }
    file->close();
  };
  std::thread first(writer, firstSystem.get(), 'A', OpenMode::appendOrCreate);
  std::thread second(writer, secondSystem.get(), 'B', OpenMode::updateOrCreate);
  first.join();
  second.join();
  std::istringstream lines(testing::readFile(temp.path() / "Q-1"));
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.ends_with(".ZIP X\r")) << line;
    seen.insert(line);
  }
  EXPECT_EQ(seen.size(), 2u * linesEach);
}

}  // namespace
}  // namespace marlowen
