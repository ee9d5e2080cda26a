// Which message files the scan takes, and what it leaves as it found it.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_system.h"
#include "support/file_system_probe.h"
#include "support/mail_folders.h"
#ifdef _WIN32
#include "support/win32/file_attributes.h"
#endif

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Returns the path it was given, so that a file can be written, hidden and listed within one array
// initializer.
fs::path hidden(const fs::path& file) {
  makeHidden(file);
  return file;
}

fs::path systemFile(const fs::path& file) {
  makeSystemFile(file);
  return file;
}
#endif

// A run marks a converted message by setting both bytes of the attribute word, at offsets 186 and
// 187, to 0xFF. The size is tested first, so a shorter file counts as not taken and is not read
// past its end.
bool wasTaken(const fs::path& message) {
  const std::string bytes = readFile(message);
  return bytes.size() >= 188 && bytes[186] == '\xFF' && bytes[187] == '\xFF';
}

TEST(scanMessages, ShowsTheOpeningAndClosingLinesWithNoMessages) {
  MailFolders folders;
  folders.writeFile("mail/readme.txt", "not a message");
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, std::string(startLines) + finishLines);
  EXPECT_EQ(result.errorOutput, "");
}

// Each row gets fresh folders and one message in which only the sender varies. The mark and the
// skip line must be opposites: a message is either converted or named as skipped.
TEST(scanMessages, TakesMessagesWhoseSenderHoldsTheFilter) {
  struct Case {
    const char* name;
    std::string filter;
    std::string fromName;
    bool taken;
  };
  using namespace std::string_literals;
  // The s suffix keeps the bytes after a NUL, which a plain literal would lose on its way into
  // std::string. The 31 X's and ROBOT make 36 bytes and fill the field with no NUL to end it.
  // Bytes 0x84 and 0x8E are small and capital a-umlaut in code page 437, so more than ASCII
  // letters must be folded.
  const Case cases[] = {
      {"same words", "File Robot", "File Robot", true},
      {"part of the name, any case", "robot", "file robot", true},
      {"another robot", "ROBOT", "File Server", false},
      {"code page 437 letters", "r\x84ger", "R\x8EGER", true},
      {"filter only after the NUL", "ROBOT", "Joe\0Robot"s, false},
      {"name filling the field", "ROBOT", std::string(31, 'X') + "ROBOT", true},
      {"empty filter", "", "Anyone", true},
      {"empty filter, empty name", "", std::string(36, '\0'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    const MessageFields fields{.fromName = c.fromName};
    const fs::path message = folders.writeMessage("1.MSG", fields);
    // A field separator cannot stand in a filter, so an empty one is given as spaces.
    const ProgramResult result =
        folders.run(folders.commandLine(c.filter.empty() ? " " : c.filter));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(wasTaken(message), c.taken);
    EXPECT_EQ(result.output.find("Skipping 1.MSG      \r") != std::string::npos, !c.taken);
  }
}

TEST(scanMessages, LeavesSkippedFilesExactlyAsTheyWere) {
  MailFolders folders;
  if (!keepsReadOnly(folders.root())) {
    GTEST_SKIP() << noReadOnly;
  }
  const fs::path empty = folders.writeFile("mail/EMPTY.MSG", "");
  const fs::path shortOne = folders.writeFile("mail/SHORT.MSG", "File Server");
  const fs::path inbound = folders.writeMessage("INBOUND.MSG", {.attribute = 0x0010});
  const fs::path readOnly = folders.writeMessage("RO.MSG", {.fromName = "Joe"});
  makeReadOnly(readOnly);
  const fs::path files[] = {empty, shortOne, inbound, readOnly};
  std::vector<std::string> before;
  std::vector<fs::file_time_type> times;
  for (const fs::path& file : files) {
    before.push_back(readFile(file));
    // Moves the file's time an hour back, so that even a rewrite of the same bytes would show as a
    // newer time. The time is then read back, as the file system may have rounded it.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    times.push_back(fs::last_write_time(file));
  }
  // An empty filter takes every file of at least one byte, so only the Local bit and the size
  // keep these from being taken.
  const ProgramResult result = folders.run(folders.commandLine(" "));
  EXPECT_EQ(result.exitStatus, 1) << "SHORT.MSG is taken and too short";

  // Only INBOUND.MSG has a sender that matches this filter, so its missing Local bit is what keeps
  // it out. The checks below come after both runs and so cover the first one too.
  const ProgramResult robotRun = folders.run(folders.commandLine("Robot"));
  EXPECT_EQ(robotRun.exitStatus, 0);
  for (std::size_t index = 0; index < std::size(files); ++index) {
    SCOPED_TRACE(files[index].filename());
    EXPECT_EQ(readFile(files[index]), before[index]);
    EXPECT_EQ(fs::last_write_time(files[index]), times[index]);
    EXPECT_NE(robotRun.output.find("Skipping " + files[index].filename().string() + "      \r"),
              std::string::npos);
  }
}

TEST(scanMessages, SkipsMatchingMessagesThatDidNotStartHere) {
  MailFolders folders;
  // The default sender passes the filter and the subject names a file, so the message would give a
  // queue line if the missing Local bit (0x0100) did not keep it out.
  const MessageFields inbound{.subject = "C:\\FILES\\A.ZIP", .attribute = 0x0010};
  const fs::path message = folders.writeMessage("1.MSG", inbound);
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, std::string(startLines) + "Skipping 1.MSG      \r" + finishLines);
  EXPECT_EQ(readFile(message), messageBytes(inbound));
  EXPECT_TRUE(fs::is_empty(folders.queue()));
}

TEST(scanMessages, ChangesATakenMessageInItsAttributeOnly) {
  using namespace std::string_literals;
  MailFolders folders;
  // Memory junk after the NULs of the header texts and of the text, as tossers leave it.
  const MessageFields fields{.fromName = "File Robot\0junk"s,
                             .subject = "C:\\FILES\\A.ZIP\0\x13\x37 B.ZIP"s,
                             .attribute = 0x0112,
                             .text = "\x01INTL 2:345/6 1:234/5\rHello\r\0junk after the NUL"s};
  const fs::path message = folders.writeMessage("1.MSG", fields);
  // Without this check the test could pass on a file that never held the junk. The text starts at
  // offset 190, right after the fixed header.
  ASSERT_EQ(readFile(message).substr(190), fields.text) << "the junk is in the file";
  ASSERT_EQ(folders.run().exitStatus, 0);
  EXPECT_EQ(readFile(message), markedCopy(messageBytes(fields)));
  // Zone 2 comes from the INTL line, and the rest of the entry name from the destination 345/6:
  // 345 is 9 * 36 + 21, in base 36 09L, and the node gives 006. There is one line, for A.ZIP,
  // because B.ZIP stands after the NUL of the subject.
  EXPECT_EQ(readFile(folders.queue() / "Q-00209L.006"), "C T C:\\FILES\\A.ZIP A.ZIP\r\n");
}

TEST(scanMessages, ReadsEveryMessageWholeFromItsOwnFile) {
  // One buffer serves every message of a run. These texts are as long as each other, longer
  // than the first read of a message, and only some hold an INTL line, past that first read: a
  // message whose later bytes were not read, or were taken from what the one before left,
  // would go to the wrong zone.
  const std::string filler = std::string(59, 'x') + "\r";
  // Builds 30 lines and puts the INTL line at the given index; -1 matches no index and gives a
  // text without one. A filler line is 60 bytes long, so index 20 starts 1200 bytes into the text
  // and index 25 starts at 1500.
  const auto text = [&filler](int intlLine) {
    std::string bytes;
    for (int line = 0; line < 30; ++line) {
      bytes += line == intlLine ? "\x01INTL 2:345/6 1:234/5\r" + filler.substr(24) : filler;
    }
    return bytes;
  };
  FakeSystem system;
  system.makeFolder("/mail");
  system.makeFolder("/queue");
  system.setCommandTail("\\mail/\\queue/Robot/.TIC");
  system.writeFile("/mail/1.MSG", messageBytes({.subject = "A.ZIP", .text = text(20)}));
  system.writeFile("/mail/2.MSG", messageBytes({.subject = "B.ZIP", .text = text(-1)}));
  system.writeFile("/mail/3.MSG", messageBytes({.subject = "C.TIC", .text = text(25)}));
  ASSERT_EQ(runOnFake(system).exitStatus, 0);
  // 1.MSG and 3.MSG go to zone 2 and share an entry, in the order they were scanned; 2.MSG has no
  // INTL line and goes to zone 1. Had it been read with the INTL line that 1.MSG left in the
  // buffer, B.ZIP would stand here too.
  EXPECT_EQ(system.file("/queue/Q-00209L.006"), "N T A.ZIP A.ZIP\r\nN T C.TIC C.TIC\r\n");
  EXPECT_EQ(system.file("/queue/Q-00109L.006"), "N T B.ZIP B.ZIP\r\n");
}

TEST(scanMessages, TakesTextsUpToTheLongestItHolds) {
  enum class Outcome { marked, failed, skipped };
  struct Case {
    const char* name;
    std::string bytes;
    Outcome outcome;
  };
  // The header alone is 190 bytes. With 8174 bytes of text a message reaches 8364, the longest the
  // run accepts; at 8365 it stops with an error.
  const std::string header = messageBytes({.text = ""});
  const std::string foreign = messageBytes({.attribute = 0x0010, .text = ""});
  const Case cases[] = {
      {"header alone", header, Outcome::marked},
      {"longest text", header + std::string(8174, 'x'), Outcome::marked},
      {"one byte more", header + std::string(8175, 'x'), Outcome::failed},
      {"header less one byte", header.substr(0, 189), Outcome::failed},
      // The Local bit is looked at before the length: a file that ends before the attribute
      // word has none, and mail from elsewhere is skipped however long it is.
      {"shorter than a header", header.substr(0, 100), Outcome::skipped},
      {"ends inside the attribute word", header.substr(0, 187), Outcome::skipped},
      {"not local, one byte more", foreign + std::string(8175, 'x'), Outcome::skipped},
      {"not local, shorter than a header", foreign.substr(0, 189), Outcome::skipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    const fs::path message = folders.writeFile("mail/1.MSG", c.bytes);
    const ProgramResult result = folders.run();
    EXPECT_EQ(result.exitStatus, c.outcome == Outcome::failed ? 1 : 0);
    switch (c.outcome) {
      case Outcome::marked:
        EXPECT_EQ(readFile(message), markedCopy(c.bytes));
        break;
      case Outcome::failed:
        EXPECT_EQ(result.output, std::string(startLines) + trapLines);
        EXPECT_EQ(readFile(message), c.bytes);
        break;
      case Outcome::skipped:
        EXPECT_EQ(result.output, startLines + std::string("Skipping 1.MSG      \r") + finishLines);
        EXPECT_EQ(readFile(message), c.bytes);
        break;
    }
  }
}

TEST(scanMessages, ListsOrdinaryVisibleFilesEndingInMsg) {
  MailFolders folders;
  const fs::path listed[] = {folders.writeMessage("lower.msg", {}),
                             folders.writeMessage("Mixed.Msg", {}),
                             folders.writeMessage("12345678.MSG", {})};
  // Each file here has the contents of a message the run would take, so its name, or on Windows
  // its attributes, must be what keeps it out.
  const fs::path unlisted[] = {
#ifdef _WIN32
      // Hidden and system files are left out by their attributes; "*.MSG" matches the last two
      // through their short names (X~1.MSG).
      hidden(folders.writeMessage("HIDDEN.MSG", {})),
      systemFile(folders.writeMessage("SYSTEM.MSG", {})),
      folders.writeMessage("x.msgold", {}),
      folders.writeMessage("x.msg~", {}),
#else
      folders.writeMessage(".hidden.MSG", {}),
#endif
      folders.writeMessage("1.MSGX", {}),
      folders.writeMessage("MSG", {})};
  folders.writeFile("mail/FOLDER.MSG/inside", "");
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  for (const fs::path& message : listed) {
    EXPECT_TRUE(wasTaken(message)) << message.filename();
  }
  for (const fs::path& file : unlisted) {
    EXPECT_EQ(readFile(file), messageBytes({})) << file.filename();
  }
}

TEST(scanMessages, StopsAtATakenReadOnlyMessage) {
  MailFolders folders;
  if (!keepsReadOnly(folders.root())) {
    GTEST_SKIP() << noReadOnly;
  }
  const MessageFields fields{.subject = "C:\\FILES\\A.ZIP"};
  const fs::path message = folders.writeMessage("1.MSG", fields);
  makeReadOnly(message);
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, std::string(startLines) + trapLines);
  EXPECT_EQ(readFile(message), messageBytes(fields));
  // The run must find out that it cannot write the message before it adds a queue line, or a file
  // would be queued for a message that stays unmarked.
  EXPECT_TRUE(fs::is_empty(folders.queue()));
}

TEST(scanMessages, LeavesOneSkipLineForSeveralSkippedMessages) {
  MailFolders folders;
  for (const char* name : {"1.MSG", "22.MSG", "333.MSG"}) {
    folders.writeMessage(name, {.fromName = "Joe"});
  }
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  // On a pipe each skip line ends in a carriage return, so the next one overwrites it.
  const std::size_t start = std::string(startLines).size();
  // Keeps the length computed below from wrapping round: the sizes are unsigned, and an output
  // shorter than both fixed parts would give a huge count.
  ASSERT_GT(result.output.size(), start + finishLines.size());
  std::string skipLines =
      result.output.substr(start, result.output.size() - start - finishLines.size());
  std::vector<std::string> lines;
  for (std::size_t end; (end = skipLines.find('\r')) != std::string::npos;) {
    lines.push_back(skipLines.substr(0, end));
    skipLines.erase(0, end + 1);
  }
  EXPECT_EQ(skipLines, "");
  // The order in which a folder lists its files is not fixed, so the lines are compared sorted.
  // The six spaces after each name wipe out the tail of a longer one: 1.MSG shown over 333.MSG
  // leaves two characters to cover.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"Skipping 1.MSG      ", "Skipping 22.MSG      ",
                                             "Skipping 333.MSG      "}));
}

}  // namespace
}  // namespace marlowen::testing
