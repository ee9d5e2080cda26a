// Messages that the system will not let this user write although their mode allows it: an
// immutable or append-only file. They are read without being opened for writing, so only the
// messages the run would mark (or delete) may stop it.
#include <gtest/gtest.h>
#include <linux/fs.h>

#include "support/mail_folders.h"
#include "support/posix/inode_flags.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

TEST(scanMessages, StopsAtATakenMessageThatCannotBeWritten) {
  struct Case {
    const char* name;
    MessageFields fields;
    bool stops;
  };
  const Case cases[] = {
      {"new", {.subject = "A.ZIP"}, true},
      {"converted", {.subject = "A.ZIP", .attribute = 0xFFFF}, true},
      {"another sender", {.fromName = "Joe", .subject = "A.ZIP"}, false},
      {"from elsewhere", {.subject = "A.ZIP", .attribute = 0x0010}, false},
  };
  for (const Case& c : cases) {
    for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
      SCOPED_TRACE(std::string(c.name) + ", flag " + std::to_string(flag));
      MailFolders folders;
      const fs::path message = folders.writeMessage("1.MSG", c.fields);
      if (!setInodeFlag(message, flag, true)) {
        GTEST_SKIP() << "cannot set inode flags here";
      }
      const ProgramResult result = folders.run();
      setInodeFlag(message, flag, false);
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
  }
}

}  // namespace
}  // namespace marlowen::testing
