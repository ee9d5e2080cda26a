// The real system layer on real files: what its calls report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/system.h"
#include "support/fails_with.h"
#include "support/temp_folder.h"

namespace marlowen {
namespace {

using testing::failsWith;

std::unique_ptr<System> realSystem() {
  static char programName[] = "marlowen";
  static char* arguments[] = {programName, nullptr};
  return makeSystem(1, arguments);
}

TEST(PosixFile, ReportsAFullDiskAsError61) {
  const auto system = realSystem();
  const std::unique_ptr<File> full =
      system->openFile("/dev/full", OpenMode::updateOrCreate, NameCase::exact);
  ASSERT_NE(full, nullptr);
  EXPECT_THAT([&] { full->writeAt(0, "N T A.ZIP A.ZIP\r\n"); }, failsWith(ErrorNumber::diskFull));
  full->close();
}

TEST(PosixFile, TellsAFileDeletedSinceItWasOpened) {
  testing::TempFolder temp;
  const std::filesystem::path message = temp.writeFile("1.MSG", "x");
  const auto system = realSystem();
  const std::unique_ptr<File> opened =
      system->openFile(message.string(), OpenMode::read, NameCase::exact);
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
  const std::string queue = testing::dosPath(temp.path() / "QUEUE");  // found in any case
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
  EXPECT_EQ(system->openFile(in + "\\FILE.TIC", OpenMode::read, NameCase::anyCase), nullptr);
  EXPECT_THAT(
      [&] { system->openFile(in + "\\NOWHERE\\A", OpenMode::updateOrCreate, NameCase::anyCase); },
      failsWith(ErrorNumber::pathNotFound));
}

}  // namespace
}  // namespace marlowen
