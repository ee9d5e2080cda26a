// The real system layer on real files: what its calls report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/system.h"
#include "support/fails_with.h"
#include "support/file_system_probe.h"
#include "support/temp_folder.h"

namespace marlowen {
namespace {

namespace fs = std::filesystem;
using testing::failsWith;

std::unique_ptr<System> realSystem() {
  static char programName[] = "marlowen";
  static char* arguments[] = {programName, nullptr};
  return makeSystem(1, arguments);
}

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(c.call, failsWith(c.number));
  }
  // A disk that is always full: Linux and FreeBSD have one, macOS and NetBSD do not.
  if (fs::exists("/dev/full")) {
    EXPECT_THAT(
        [&] {
          system->openFile("/dev/full", OpenMode::updateOrCreate, NameCase::exact)
              ->writeAt(0, "N T A.ZIP A.ZIP\r\n");
        },
        failsWith(ErrorNumber::diskFull));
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
  EXPECT_FALSE(file->writable());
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
  EXPECT_FALSE(opened->writable());
  EXPECT_TRUE(opened->vanished());
}

TEST(PosixFile, AppendsAtTheEndAsItStandsNow) {
  testing::TempFolder temp;
  const std::filesystem::path entry = temp.writeFile("Q", "N T A A\r\n");
  const auto system = realSystem();
  const std::unique_ptr<File> first =
      system->openFile(entry.string(), OpenMode::updateOrCreate, NameCase::exact);
  const std::unique_ptr<File> second =
      system->openFile(entry.string(), OpenMode::updateOrCreate, NameCase::exact);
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
  EXPECT_TRUE(mine->take(false));
  // Two descriptors are two holders, as two processes are.
  EXPECT_FALSE(other->take(false));
  // What `flock QUEUE COMMAND` takes, from another descriptor: it must wait too.
  const int flockDescriptor = ::open((temp.path() / "queue").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(flockDescriptor, 0);
  EXPECT_NE(::flock(flockDescriptor, LOCK_EX | LOCK_NB), 0);
  mine->release();
  EXPECT_TRUE(other->take(false));
  other->release();
  EXPECT_EQ(::flock(flockDescriptor, LOCK_EX | LOCK_NB), 0);
  ::close(flockDescriptor);
}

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
  std::vector<std::string> names;
  for (int number = 0; number < 200; ++number) {
    names.push_back(testing::dosPath(temp.writeFile(std::to_string(number) + ".MSG", "message")));
  }
  ASSERT_EQ(::chmod((temp.path() / "150.MSG").c_str(), 0444), 0);
  names.insert(names.begin() + 120, testing::dosPath(temp.path() / "GONE.MSG"));
  fs::create_symlink("7.MSG", temp.path() / "LINK.MSG");
  const std::string link = testing::dosPath(temp.path() / "LINK.MSG");
  names.insert(names.begin() + 170, link);
  const auto system = realSystem();

  EXPECT_THAT([&] { system->writeToFiles(names, 2, "XY"); },
              failsWith(ErrorNumber::pathFileAccessError));
  for (int number = 0; number < 200; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(testing::readFile(temp.path() / (std::to_string(number) + ".MSG")),
              number == 150 ? "message" : "meXYage");
  }
  EXPECT_FALSE(fs::exists(temp.path() / "GONE.MSG"));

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

}  // namespace
}  // namespace marlowen
