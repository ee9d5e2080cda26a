// Whether a taken message may be written, as the system decides it for the user who runs the
// program: modes and owners, and an immutable or append-only file, which even root cannot
// write. A message the system will not let be written is still read, so only the messages the
// run would mark (or delete) may stop it, and they stop it before any queue line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run/posix/refused_write.h"
#include "support/file_system_probe.h"
#include "support/mail_folders.h"
#include "support/posix/file_flags.h"
#include "support/posix/run_as_user.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

TEST(scanMessages, StopsAtATakenMessageThatCannotBeWritten) {
  for (const RefusedWriteMessage& c : refusedWriteMessages) {
    for (const FileFlag flag : {FileFlag::immutable, FileFlag::appendOnly}) {
      SCOPED_TRACE(std::string(c.name) +
                   (flag == FileFlag::immutable ? ", immutable" : ", append-only"));
      MailFolders folders;
      const fs::path message = folders.writeMessage("1.MSG", c.fields);
      if (!setFileFlag(message, flag, true)) {
        GTEST_SKIP() << "cannot set file flags here";
      }
      const ProgramResult result = folders.run();
      setFileFlag(message, flag, false);
      expectRefusedWriteOutcome(c, result, folders, message);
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
    if (!keepsReadOnly(folders.root())) {
      GTEST_SKIP() << noReadOnly << ", nor owners";
    }
    const MessageFields fields{.subject = "A.ZIP"};
    const fs::path message = folders.writeMessage("1.MSG", fields);
    if (::chown(message.c_str(), c.owner, c.owner) != 0) {
      GTEST_SKIP() << "this root cannot give a file to another user here (a user namespace "
                      "that maps no other user)";
    }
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

}  // namespace
}  // namespace marlowen::testing
