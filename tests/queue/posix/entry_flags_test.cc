// A new message's line into an entry whose file flags refuse some writes whatever its mode
// says (chattr +a, +i; chflags uappnd, uchg).
#include <gtest/gtest.h>

#include <map>

#include "support/file_tree.h"
#include "support/mail_folders.h"
#include "support/posix/file_flags.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

TEST(appendQueueLine, AppendsToAnAppendOnlyEntryAndRefusesWhatItMayNotCut) {
  // An append-only entry takes appends, which is all a line needs; cutting it at a Ctrl-Z is
  // refused before the line. An immutable entry takes nothing.
  const std::string line = "N T A.ZIP A.ZIP\r\n";
  struct Case {
    const char* name;
    FileFlag flag;
    std::string lines;
    bool written;
  };
  const Case cases[] = {
      {"append-only, empty", FileFlag::appendOnly, "", true},
      {"append-only, with lines", FileFlag::appendOnly, "N T B.ZIP B.ZIP\r\n", true},
      {"append-only, ending in Ctrl-Z", FileFlag::appendOnly, "N T B.ZIP B.ZIP\r\n\x1A", false},
      {"immutable, empty", FileFlag::immutable, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    const fs::path entry = folders.writeFile("queue/Q-00109L.006", c.lines);
    const MessageFields fields{.subject = "A.ZIP"};
    const fs::path message = folders.writeMessage("1.MSG", fields);
    if (!setFileFlag(entry, c.flag, true)) {
      GTEST_SKIP() << "cannot set file flags here";
    }
    const std::map<std::string, std::string> before = treeOf(folders.root());
    const ProgramResult result = folders.run();
    setFileFlag(entry, c.flag, false);
    if (c.written) {
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(readFile(entry), c.lines + line);
      EXPECT_EQ(readFile(message), markedCopy(messageBytes(fields)));
    } else {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.output,
                std::string(startLines) + "From: 1:234/5.0       To: 1:345/6.0\n" + trapLines);
      EXPECT_EQ(treeOf(folders.root()), before);
    }
  }
}

}  // namespace
}  // namespace marlowen::testing
