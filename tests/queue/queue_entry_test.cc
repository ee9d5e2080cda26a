// Queue entries on disk: where a new line goes, and what a read-only entry gets.
#include <gtest/gtest.h>

#include "support/file_system_probe.h"
#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string newLine = "N T C:\\F\\NEW.ZIP NEW.ZIP\r\n";

TEST(appendQueueLine, ContinuesAnEntryFromItsCtrlZ) {
  struct Case {
    const char* name;
    std::string entry;
    std::string after;
  };
  const std::string oldLine = "N T C:\\F\\OLD.ZIP OLD.ZIP\r\n";
  const std::string longTail(100, 'x');
  const std::string farBack = oldLine + "\x1A" + std::string(256, 'y');
  const std::string farLine = std::string(300, 'p') + "\r\n";
  const Case cases[] = {
      {"plain entry", oldLine, oldLine + newLine},
      {"Ctrl-Z last", oldLine + "\x1A", oldLine + newLine},
      {"Ctrl-Z alone", "\x1A", newLine},
      {"short tail overwritten", oldLine + "\x1A" + "ab", oldLine + newLine},
      {"long tail cut off", oldLine + "\x1A" + longTail, oldLine + newLine},
      {"first Ctrl-Z counts", oldLine + "\x1A" + "a\x1A" + longTail, oldLine + newLine},
      {"further back than 256 bytes", farBack, farBack + "\r\n" + newLine},
      {"exactly 256 bytes back", "\x1A" + std::string(255, 'z'), newLine},
      // A last line without its line end gets one, so that the new line stands on its own.
      {"last line torn", oldLine + "N T C:\\F\\HA", oldLine + "N T C:\\F\\HA\r\n" + newLine},
      {"CR without LF", oldLine + "N T X X\r", oldLine + "N T X X\r\n" + newLine},
      {"LF without CR", oldLine + "N T X X\n", oldLine + "N T X X\n" + newLine},
      {"torn line before Ctrl-Z", "N T X X\x1A", "N T X X\r\n" + newLine},
      {"Ctrl-Z first of the last 256, LF before it", farLine + "\x1A" + std::string(255, 'z'),
       farLine + newLine},
      {"Ctrl-Z first of the last 256, no LF before it", farLine + "q\x1A" + std::string(255, 'z'),
       farLine + "q\r\n" + newLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    const fs::path entry = folders.writeFile("queue/Q-00109L.006", c.entry);
    folders.writeMessage("1.MSG", {.subject = "C:\\F\\NEW.ZIP"});
    EXPECT_EQ(folders.run().exitStatus, 0);
    EXPECT_EQ(readFile(entry), c.after);
  }
}

TEST(appendQueueLine, LeavesAnEntryWhoseCutWouldBringBackAnOlderCtrlZ) {
  // The Ctrl-Z at 100 is the first of the last 256 bytes; cut there for the new line, the
  // entry's last 256 bytes would take in the one at 10, and the next line would go there.
  const std::string entryBytes =
      std::string(10, 'a') + "\x1A" + std::string(89, 'b') + "\x1A" + std::string(199, 'c');
  MailFolders folders;
  const fs::path entry = folders.writeFile("queue/Q-00109L.006", entryBytes);
  const MessageFields fields{.subject = "C:\\F\\NEW.ZIP C:\\F\\OTHER.ZIP"};
  const fs::path message = folders.writeMessage("1.MSG", fields);
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, startLines + "From: 1:234/5.0       To: 1:345/6.0\n"s + trapLines);
  EXPECT_EQ(readFile(entry), entryBytes);
  EXPECT_EQ(readFile(message), messageBytes(fields));

  // With the older Ctrl-Z out of reach of the cut entry's last 256 bytes, the lines are written.
  const std::string farther =
      std::string(10, 'a') + "\x1A" + std::string(289, 'b') + "\x1A" + std::string(199, 'c');
  folders.writeFile("queue/Q-00109L.006", farther);
  EXPECT_EQ(folders.run().exitStatus, 0);
  EXPECT_EQ(readFile(entry), farther.substr(0, 300) + "\r\nN T C:\\F\\OTHER.ZIP OTHER.ZIP\r\n" +
                                 "N T C:\\F\\NEW.ZIP NEW.ZIP\r\n");
}

TEST(appendQueueLine, NeverOpensAReadOnlyEntry) {
  MailFolders folders;
  if (!keepsReadOnly(folders.root())) {
    GTEST_SKIP() << noReadOnly;
  }
  const fs::path entry = folders.writeFile("queue/Q-00109L.006", "N T OLD OLD\r\n");
  makeReadOnly(entry);
  const MessageFields fields{.subject = "A.ZIP"};
  const fs::path message = folders.writeMessage("1.MSG", fields);
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(readFile(entry), "N T OLD OLD\r\n");
  EXPECT_EQ(readFile(message), messageBytes(fields));

  // A converted message whose entry is read-only is not cleaned up either.
  const MessageFields converted{.subject = "A.ZIP", .attribute = 0xFFFF};
  folders.writeMessage("1.MSG", converted);
  EXPECT_EQ(folders.run().exitStatus, 1);
  EXPECT_TRUE(fs::exists(message));
}

TEST(cleanUpConvertedMessage, StopsAtAReadOnlySuffixFile) {
  MailFolders folders;
  if (!keepsReadOnly(folders.root())) {
    GTEST_SKIP() << noReadOnly;
  }
  const fs::path tic = folders.writeFile("mail/a.tic", "x");
  makeReadOnly(tic);
  const fs::path message = folders.writeMessage("1.MSG", {.subject = "a.tic", .attribute = 0xFFFF});
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(fs::exists(tic));
  // The entry and the message were deleted before the suffix file was reached.
  EXPECT_FALSE(fs::exists(message));
  EXPECT_TRUE(fs::is_empty(folders.queue()));
}

TEST(cleanUpConvertedMessage, LeavesANonEmptyEntryAndItsMessage) {
  MailFolders folders;
  const fs::path entry = folders.writeFile("queue/Q-00109L.006", "\x1A");
  const fs::path tic = folders.writeFile("mail/a.tic", "x");
  const fs::path message = folders.writeMessage("1.MSG", {.subject = "a.tic", .attribute = 0xFFFF});
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, std::string(startLines) + finishLines);
  EXPECT_EQ(readFile(entry), "\x1A");
  EXPECT_TRUE(fs::exists(message));
  EXPECT_TRUE(fs::exists(tic));
}

}  // namespace
}  // namespace marlowen::testing
