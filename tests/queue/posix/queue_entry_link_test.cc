// A link at a queue entry's name, made the POSIX way.
#include <gtest/gtest.h>

#include "support/file_system_probe.h"
#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(appendQueueLine, RefusesALinkAtTheEntrysName) {
  // A link at an entry's name would have the lines appended to any file of the system, or a
  // file created wherever a dangling link points.
  struct Case {
    const char* name;
    bool dangling;
  };
  for (const Case& c : {Case{"link to a file", false}, Case{"dangling link", true}}) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    if (!makesLinks(folders.root())) {
      GTEST_SKIP() << noLinks;
    }
    const fs::path target = folders.root() / "outside.txt";
    if (!c.dangling) {
      folders.writeFile("outside.txt", "precious\n");
    }
    fs::create_symlink(target, folders.queue() / "Q-00109L.006");
    const MessageFields fields{.subject = "A.ZIP"};
    const fs::path message = folders.writeMessage("1.MSG", fields);
    const ProgramResult result = folders.run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output,
              std::string(startLines) + "From: 1:234/5.0       To: 1:345/6.0\n" + trapLines);
    EXPECT_EQ(fs::exists(target), !c.dangling);
    if (!c.dangling) {
      EXPECT_EQ(readFile(target), "precious\n");
    }
    EXPECT_EQ(readFile(message), messageBytes(fields));

    // Nor is a converted message cleaned up through it.
    const MessageFields converted{.subject = "A.TIC", .attribute = 0xFFFF};
    folders.writeMessage("1.MSG", converted);
    folders.writeFile("mail/A.TIC", "tick");
    EXPECT_EQ(folders.run().exitStatus, 1);
    EXPECT_TRUE(fs::exists(message));
    EXPECT_TRUE(fs::exists(folders.mail() / "A.TIC"));
    EXPECT_TRUE(fs::is_symlink(folders.queue() / "Q-00109L.006"));
    EXPECT_EQ(fs::exists(target), !c.dangling);
  }
}

}  // namespace
}  // namespace marlowen::testing
