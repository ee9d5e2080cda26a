// Whether a taken message may be written, as the system decides it for the user who runs the
// program: modes and owners, an immutable or append-only file and a read-only mount, which even
// root cannot write. A message the system will not let be written is still read, so only the
// messages the run would mark (or delete) may stop it, and they stop it before any queue line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <linux/landlock.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/mail_folders.h"
#include "support/posix/inode_flags.h"
#include "support/posix/run_as_user.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

// Messages that a write the system refuses stops the run at, and those it does not.
struct Message {
  const char* name;
  MessageFields fields;
  bool stops;
};
const Message messages[] = {
    {"new", {.subject = "A.ZIP"}, true},
    {"converted", {.subject = "A.ZIP", .attribute = 0xFFFF}, true},
    {"another sender", {.fromName = "Joe", .subject = "A.ZIP"}, false},
    {"from elsewhere", {.subject = "A.ZIP", .attribute = 0x0010}, false},
};

// A taken message stops the run before any queue line, its file unchanged; any other is skipped.
void expectOutcome(const Message& c, const ProgramResult& result, const MailFolders& folders,
                   const fs::path& message) {
  EXPECT_EQ(readFile(message), messageBytes(c.fields));
  EXPECT_TRUE(fs::is_empty(folders.queue()));
  if (c.stops) {
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, startLines + std::string(trapLines));
  } else {
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, startLines + std::string("Skipping 1.MSG      \r") + finishLines);
  }
}

TEST(scanMessages, StopsAtATakenMessageThatCannotBeWritten) {
  for (const Message& c : messages) {
    for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
      SCOPED_TRACE(std::string(c.name) + ", flag " + std::to_string(flag));
      MailFolders folders;
      const fs::path message = folders.writeMessage("1.MSG", c.fields);
      if (!setInodeFlag(message, flag, true)) {
        GTEST_SKIP() << "cannot set inode flags here";
      }
      const ProgramResult result = folders.run();
      setInodeFlag(message, flag, false);
      expectOutcome(c, result, folders, message);
    }
  }
}

TEST(scanMessages, AsksTheSystemWhetherAnotherUsersMessageMayBeWritten) {
  // Run as an unprivileged user: its own messages are decided by their owner bits, other
  // users' by the system (group and other bits here).
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can run the program as another user";
  }
  constexpr uid_t nobody = 65534;
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    bool taken;
  };
  const Case cases[] = {
      {"own, writable", nobody, 0644, true},
      {"own, read-only", nobody, 0444, false},
      {"root's, writable for others", 0, 0666, true},
      {"root's, writable for root only", 0, 0644, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    const MessageFields fields{.subject = "A.ZIP"};
    const fs::path message = folders.writeMessage("1.MSG", fields);
    ASSERT_EQ(::chown(message.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(message.c_str(), c.mode), 0);
    for (const fs::path& folder : {folders.root(), folders.mail(), folders.queue()}) {
      fs::permissions(folder, fs::perms::all);
    }
    const ProgramResult result =
        runMarlowenProgramAsUser({folders.commandLine()}, folders.root(), nobody, nobody);
    EXPECT_EQ(result.exitStatus, c.taken ? 0 : 1);
    EXPECT_EQ(readFile(message), c.taken ? markedCopy(messageBytes(fields)) : messageBytes(fields));
    EXPECT_EQ(fs::exists(folders.queue() / "Q-00109L.006"), c.taken);
    EXPECT_EQ(result.errorOutput, "");
  }
}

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
    for (const Message& c : messages) {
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
        expectOutcome(c, result, folders, message);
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
