// Writes that Linux refuses whatever the mode bits say, root included: a read-only mount of
// the folder and a Landlock rule. A taken message that cannot be written stops the run before
// any queue line, however often it is run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "run/posix/refused_write.h"
#include "support/mail_folders.h"
#include "support/posix/run_as_user.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

// Makes the mail folder read-only for this process by a read-only bind mount of it, in a mount
// namespace of the process's own.
bool mountReadOnly(const std::string& folder) {
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Lets this process open files for writing only beneath `folder`, by a Landlock rule.
bool writeOnlyBeneath(const std::string& folder) {
  landlock_ruleset_attr handled{};
  handled.handled_access_fs = LANDLOCK_ACCESS_FS_WRITE_FILE;
  const auto ruleset =
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &handled, sizeof handled, 0));
  landlock_path_beneath_attr rule{};
  rule.allowed_access = LANDLOCK_ACCESS_FS_WRITE_FILE;
  rule.parent_fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC);
  return ruleset >= 0 && rule.parent_fd >= 0 &&
         ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0 &&
         ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
}

TEST(scanMessages, StopsAtATakenMessageThatTheSystemWillNotLetBeWritten) {
  // Root, and the mode bits allow the write, but the system refuses it: a read-only mount, a
  // security module.
  for (const bool byMount : {true, false}) {
    for (const RefusedWriteMessage& c : refusedWriteMessages) {
      SCOPED_TRACE(std::string(byMount ? "read-only mount, " : "Landlock, ") + c.name);
      MailFolders folders;
      const fs::path message = folders.writeMessage("1.MSG", c.fields);
      const std::string mail = folders.mail().string();
      const std::string queue = folders.queue().string();
      const auto refuse = [&] { return byMount ? mountReadOnly(mail) : writeOnlyBeneath(queue); };
      // Every run alike: the same failure, and still no line.
      for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const ProgramResult result =
            runMarlowenProgramPrepared({folders.commandLine()}, folders.root(), refuse);
        if (result.exitStatus == 125) {
          GTEST_SKIP() << "cannot make the folder read-only this way here";
        }
        expectRefusedWriteOutcome(c, result, folders, message);
      }
    }
  }
}

TEST(scanMessages, StopsAtAnEntryThatTheSystemWillNotLetBeWritten) {
  // Writes allowed in the mail folder only: the entry cannot be opened for writing, whether it
  // holds a line already or not, and the message stays unmarked for the next run.
  for (const bool entryThere : {false, true}) {
    SCOPED_TRACE(entryThere ? "entry holds a line" : "no entry yet");
    MailFolders folders;
    const MessageFields fields{.subject = "A.ZIP"};
    const fs::path message = folders.writeMessage("1.MSG", fields);
    const std::string oldLine = "N T OLD.ZIP OLD.ZIP\r\n";
    if (entryThere) {
      folders.writeFile("queue/Q-00109L.006", oldLine);
    }
    const std::string mail = folders.mail().string();
    const ProgramResult result = runMarlowenProgramPrepared(
        {folders.commandLine()}, folders.root(), [&mail] { return writeOnlyBeneath(mail); });
    if (result.exitStatus == 125) {
      GTEST_SKIP() << "no Landlock here";
    }
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output,
              startLines + std::string("From: 1:234/5.0       To: 1:345/6.0\n") + trapLines);
    EXPECT_EQ(readFile(message), messageBytes(fields));
    const fs::path entry = folders.queue() / "Q-00109L.006";
    EXPECT_EQ(fs::exists(entry) ? readFile(entry) : "", entryThere ? oldLine : "");
  }
}

}  // namespace
}  // namespace marlowen::testing
