// Set-ups a sysop makes around the program on POSIX: a run under its folder's lock taken by its
// caller, a FIFO in the queue folder, a low open-file limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "support/file_system_probe.h"
#include "support/mail_folders.h"
#include "support/posix/run_as_user.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

// `flock FOLDER marlowen ...`: the run starts holding the folder's lock through a descriptor
// it inherited, and converts as if it had taken the lock itself, at once.
TEST(scanMessages, RunsUnderItsFoldersLockHeldByItsCaller) {
  for (const char* lockedFolder : {"mail", "queue"}) {
    SCOPED_TRACE(lockedFolder);
    MailFolders folders;
    const fs::path message = folders.writeMessage("1.MSG", {.subject = "A.ZIP"});
    const fs::path locked = folders.root() / lockedFolder;
    const auto started = std::chrono::steady_clock::now();
    const ProgramResult result =
        runMarlowenProgramPrepared({folders.commandLine()}, folders.root(), [&locked] {
          const int descriptor = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
          return descriptor >= 0 && ::flock(descriptor, LOCK_EX) == 0;
        });
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(readFile(message), markedCopy(messageBytes({.subject = "A.ZIP"})));
    EXPECT_EQ(readFile(folders.queue() / "Q-00109L.006"), "N T A.ZIP A.ZIP\r\n");
  }
}

// `flock -o FOLDER marlowen ...`: the caller holds the lock but closed its descriptor before
// starting the run. The run finds its own caller holding the lock and works under it, at once.
TEST(scanMessages, RunsUnderItsFoldersLockHeldByItsCallerWithoutItsDescriptor) {
  for (const char* lockedFolder : {"mail", "queue"}) {
    SCOPED_TRACE(lockedFolder);
    MailFolders folders;
    const fs::path message = folders.writeMessage("1.MSG", {.subject = "A.ZIP"});
    const fs::path locked = folders.root() / lockedFolder;
    const auto started = std::chrono::steady_clock::now();
    // The caller: it takes the lock, starts the run in a process of its own with the lock's
    // descriptor closed on exec, and ends with the run's status.
    const ProgramResult result =
        runMarlowenProgramPrepared({folders.commandLine()}, folders.root(), [&locked] {
          const int descriptor = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0) {
            return false;
          }
          const pid_t run = ::fork();
          if (run == 0) {
            return true;
          }
          int status = 0;
          ::waitpid(run, &status, 0);
          ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
        });
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(readFile(message), markedCopy(messageBytes({.subject = "A.ZIP"})));
    EXPECT_EQ(readFile(folders.queue() / "Q-00109L.006"), "N T A.ZIP A.ZIP\r\n");
  }
}

// A FIFO at an entry's name is no entry: the run stops at once, writing nothing, and neither
// its open nor the flush's waits for a writer or a reader.
TEST(scanMessages, StopsAtAFifoAtAnEntrysName) {
  MailFolders folders;
  const std::string message = messageBytes({.subject = "A.ZIP"});
  folders.writeMessage("1.MSG", {.subject = "A.ZIP"});
  if (::mkfifo((folders.queue() / "Q-00109L.006").c_str(), 0666) != 0) {
    GTEST_SKIP() << "the file system here makes no FIFOs";
  }
  const auto started = std::chrono::steady_clock::now();
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, startLines + consoleLine("From: 1:234/5.0       To: 1:345/6.0") +
                               std::string(trapLines));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(readFile(folders.mail() / "1.MSG"), message);
}

// Under an open-file limit far below the flush's threads (a unit's LimitNOFILE, a small
// container), the flush works with fewer: every run marks what it converted, so three runs
// leave each line once.
TEST(scanMessages, WorksWithinALowOpenFileLimit) {
  MailFolders folders;
  constexpr int count = 120;
  for (int index = 0; index < count; ++index) {
    folders.writeMessage(std::to_string(index) + ".MSG",
                         {.subject = "F" + std::to_string(index) + ".ZIP",
                          .destNode = static_cast<std::int16_t>(index)});
  }
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const ProgramResult result =
        runMarlowenProgramPrepared({folders.commandLine()}, folders.root(), [] {
          const rlimit limit{20, 20};
          return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
        });
    EXPECT_EQ(result.exitStatus, 0);
  }
  for (int index = 0; index < count; ++index) {
    SCOPED_TRACE(index);
    const std::string file = "F" + std::to_string(index) + ".ZIP";
    EXPECT_EQ(
        readFile(folders.mail() / (std::to_string(index) + ".MSG")),
        markedCopy(messageBytes({.subject = file, .destNode = static_cast<std::int16_t>(index)})));
  }
  int lines = 0;
  for (const auto& entry : fs::directory_iterator(folders.queue())) {
    const std::string bytes = readFile(entry.path());
    lines += static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
  }
  EXPECT_EQ(lines, count);
}

// A queue folder the run may write but not read: neither its lock nor its flush can be had.
// The run stops before its first line, so that no run writes the same lines again and again.
TEST(scanMessages, StopsBeforeItsFirstLineAtAQueueFolderItCannotRead) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can run the program as another user";
  }
  constexpr uid_t nobody = 65534;
  MailFolders folders;
  if (!keepsReadOnly(folders.root())) {
    GTEST_SKIP() << noReadOnly;
  }
  const MessageFields fields{.subject = "A.ZIP"};
  const fs::path message = folders.writeMessage("1.MSG", fields);
  fs::permissions(message, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  fs::permissions(folders.root(), fs::perms::all);
  fs::permissions(folders.mail(), fs::perms::all);
  fs::permissions(folders.queue(), fs::perms::owner_write | fs::perms::owner_exec |
                                       fs::perms::group_write | fs::perms::group_exec |
                                       fs::perms::others_write | fs::perms::others_exec);
  const ProgramResult result =
      runMarlowenProgramAsUser({folders.commandLine()}, folders.root(), nobody, nobody);
  fs::permissions(folders.queue(), fs::perms::all);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, startLines + std::string(trapLines));
  EXPECT_TRUE(fs::is_empty(folders.queue()));
  EXPECT_EQ(readFile(message), messageBytes(fields));
}

}  // namespace
}  // namespace marlowen::testing
