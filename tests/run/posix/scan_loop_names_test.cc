// Names a POSIX folder can hold and Windows cannot: links named like messages, and names with
// control bytes.
#include <gtest/gtest.h>

#include "support/file_system_probe.h"
#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

bool wasTaken(const fs::path& message) {
  const std::string bytes = readFile(message);
  return bytes.size() >= 188 && bytes[186] == '\xFF' && bytes[187] == '\xFF';
}

TEST(scanMessages, LeavesOutLinks) {
  // A link named like a message is no message of this folder: the mark written through it
  // would land in whatever file it points at.
  MailFolders folders;
  if (!makesLinks(folders.root())) {
    GTEST_SKIP() << noLinks;
  }
  const fs::path elsewhere = folders.writeFile("elsewhere/1.MSG", messageBytes({}));
  fs::create_symlink(elsewhere, folders.mail() / "1.MSG");
  fs::create_symlink(folders.root() / "missing", folders.mail() / "2.MSG");
  fs::create_directory_symlink(folders.root() / "elsewhere", folders.mail() / "3.MSG");
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, std::string(startLines) + finishLines);
  EXPECT_EQ(readFile(elsewhere), messageBytes({}));
  EXPECT_TRUE(fs::is_empty(folders.queue()));
}

TEST(scanMessages, ShowsControlBytesOfNamesAsQuestionMarks) {
  MailFolders folders;
  if (!takesName(folders.mail(), "A\x1B[2J\n.MSG")) {
    GTEST_SKIP() << noSuchNames << " (control bytes)";
  }
  const fs::path skipped = folders.writeMessage("A\x1B[2J\n.MSG", {.fromName = "Joe"});
  const fs::path taken = folders.writeMessage("B\x07\x7F\r.MSG", {.subject = "X.ZIP"});
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find("Skipping A?[2J?.MSG      \r"), std::string::npos);
  EXPECT_NE(result.output.find("\\mail\\B???.MSG-->"), std::string::npos);
  EXPECT_EQ(result.output.find_first_of("\x1B\x07\x7F"), std::string::npos);
  EXPECT_TRUE(wasTaken(taken));
  EXPECT_EQ(readFile(skipped), messageBytes({.fromName = "Joe"}));

  // The clean-up deletes the message by its real name.
  fs::remove(folders.queue() / "Q-00109L.006");
  EXPECT_EQ(folders.run().exitStatus, 0);
  EXPECT_FALSE(fs::exists(taken));
  EXPECT_TRUE(fs::exists(skipped));
}

}  // namespace
}  // namespace marlowen::testing
