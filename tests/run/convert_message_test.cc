// What a taken message turns into: its report lines, its queue lines, its clean-up.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/file_system_probe.h"
#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The report line that ties a message to its queue entry, with both folders spelt as DOS paths.
// `entry` is the bare file name, so a test also pins which entry the address led to.
std::string arrowLine(const MailFolders& folders, const std::string& message,
                      const std::string& entry) {
  return consoleLine(dosPath(folders.mail()) + "\\" + message + "-->" + dosPath(folders.queue()) +
                     "\\" + entry);
}

// The address is put together in layers: net and node from the header, the zone from the command
// line or else 1, then INTL over both, and TOPT or FMPT over the points. Each layer has a case in
// which it changes the outcome.
TEST(convertMessage, CompletesAddressesFromHeaderKludgesAndDefaultZone) {
  struct Case {
    const char* name;
    std::string text;
    std::string zone;
    std::string fromAndTo;
    std::string entry;
  };
  // INTL names the destination first and the origin second, so 4:200/8 ends up after "From:". TOPT
  // 9 beats the .5 in INTL, and a point then picks the entry's name by itself. A part that is no
  // number counts as 0, while the 100 beside it stands: net 100 is 2 * 36 + 28, hence 02S. FMPT
  // -5.5 rounds down to -6, not towards zero, and passes because an origin never reaches the
  // entry's name.
  const Case cases[] = {
      {"header only", "Hi\r", "", "1:234/5.0       To: 1:345/6.0", "Q-00109L.006"},
      {"default zone", "Hi\r", "2", "2:234/5.0       To: 2:345/6.0", "Q-00209L.006"},
      {"INTL", "\x01INTL 3:100/7 4:200/8\r", "2", "4:200/8.0       To: 3:100/7.0", "Q-00302S.007"},
      {"INTL point, TOPT wins", "\x01INTL 3:100/7.5 4:200/8.6\r\x01TOPT 9\r", "",
       "4:200/8.6       To: 3:100/7.9", "Q-POINT.009"},
      {"FMPT",
       "\x01"
       "FMPT 3\r",
       "", "1:234/5.3       To: 1:345/6.0", "Q-00109L.006"},
      {"parts that are no numbers", "\x01INTL X:100/Y 4:Z/8.5.7\r", "",
       "4:0/8.5       To: 0:100/0.0", "Q-00002S.000"},
      {"parts rounded down",
       "\x01INTL 2:345/6.0 2:234/5.7\r\x01"
       "FMPT -5.5\r",
       "", "2:234/5.-6       To: 2:345/6.0", "Q-00209L.006"},
      {"INTL with the destination only", "\x01INTL 3:100/7\r", "2", "2:234/5.0       To: 3:100/7.0",
       "Q-00302S.007"},
      {"after the NUL", "Hi\r\0\x01TOPT 1\r"s, "", "1:234/5.0       To: 1:345/6.1", "Q-POINT.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    folders.writeMessage("1.MSG", {.subject = "C:\\F\\A.ZIP", .text = c.text});
    const ProgramResult result = folders.run(folders.commandLine("Robot", ".TIC", c.zone));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, startLines + "From: "s + c.fromAndTo + "\n" +
                                 arrowLine(folders, "1.MSG", c.entry) + finishLines);
    // The line depends on the subject alone; the address only decides which entry receives it.
    EXPECT_EQ(readFile(folders.queue() / c.entry), "N T C:\\F\\A.ZIP A.ZIP\r\n");
  }
}

TEST(convertMessage, WritesOneLinePerAttachedFileLastFirst) {
  struct Case {
    const char* name;
    std::string subject;
    std::string lines;
  };
  // The name sent is what follows the last backslash, after a trailing one is dropped: "C:\FILES\"
  // gives FILES, and two backslashes give an empty name with the blank before it kept. A colon
  // does not end the path, so C:A.ZIP stays whole. The subject field is 72 bytes: the last case
  // fills it with 68 + 4 and leaves no room for a NUL, so the end of the field must stop the
  // reading too.
  const Case cases[] = {
      {"three files", "A.ZIP B.ZIP C.TIC",
       "N T C.TIC C.TIC\r\nN T B.ZIP B.ZIP\r\nN T A.ZIP A.ZIP\r\n"},
      {"extra blanks", "  A.ZIP    B.ZIP ", "N T B.ZIP B.ZIP\r\nN T A.ZIP A.ZIP\r\n"},
      {"paths and names", "C:\\FILES\\NEWS.ZIP d:\\in\\lower.tic",
       "N T d:\\in\\lower.tic lower.tic\r\nN T C:\\FILES\\NEWS.ZIP NEWS.ZIP\r\n"},
      {"drive without backslash", "C:A.ZIP", "N T C:A.ZIP C:A.ZIP\r\n"},
      {"trailing backslash", "C:\\FILES\\", "N T C:\\FILES\\ FILES\r\n"},
      {"backslashes only", "\\\\", "N T \\\\ \r\n"},
      {"junk after the NUL", "A.ZIP\0\x13\x37 B.ZIP junk"s, "N T A.ZIP A.ZIP\r\n"},
      {"subject filling its field", std::string(68, 'S') + ".ZIP",
       "N T " + std::string(68, 'S') + ".ZIP " + std::string(68, 'S') + ".ZIP\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    folders.writeMessage("1.MSG", {.subject = c.subject});
    EXPECT_EQ(folders.run().exitStatus, 0);
    EXPECT_EQ(readFile(folders.queue() / "Q-00109L.006"), c.lines);
  }
}

TEST(convertMessage, ChoosesTheFlavourFromTheAttribute) {
  struct Case {
    std::uint16_t attribute;
    const char* flavour;
  };
  // Bit 0x0200 gives H and wins over bit 0x0002, which gives C; 0x0302 has both and gets H. 0x7DFD
  // is 0x7FFF without those two bits, so it shows that none of its other bits changes the flavour.
  const Case cases[] = {
      {0x0100, "N T "}, {0x0102, "C T "}, {0x0300, "H T "}, {0x0302, "H T "}, {0x7DFD, "N T "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    MailFolders folders;
    folders.writeMessage("1.MSG", {.subject = "A.ZIP B.ZIP", .attribute = c.attribute});
    EXPECT_EQ(folders.run().exitStatus, 0);
    // Two files per message show that the flavour goes on each of its lines, not just on the first
    // one written.
    EXPECT_EQ(readFile(folders.queue() / "Q-00109L.006"),
              c.flavour + "B.ZIP B.ZIP\r\n"s + c.flavour + "A.ZIP A.ZIP\r\n");
  }
}

TEST(convertMessage, ReportsAMessageWithoutFilesAndCreatesNoEntry) {
  MailFolders folders;
  // NULs over the whole field leave no word in the subject.
  const MessageFields fields{.subject = std::string(72, '\0')};
  const fs::path message = folders.writeMessage("1.MSG", fields);
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startLines + "From: 1:234/5.0       To: 1:345/6.0\n"s +
                               arrowLine(folders, "1.MSG", "Q-00109L.006") + finishLines);
  EXPECT_TRUE(fs::is_empty(folders.queue()));
  // The message is marked although no line was written for it, so the next run takes it as
  // converted.
  EXPECT_EQ(readFile(message), markedCopy(messageBytes(fields)));

  // Converted and still without files: only the "-->" line, and nothing is cleaned up.
  const ProgramResult again = folders.run();
  EXPECT_EQ(again.output, startLines + arrowLine(folders, "1.MSG", "Q-00109L.006") + finishLines);
  // With files, a converted message whose entry is missing would be deleted; without files it must
  // stay.
  EXPECT_TRUE(fs::exists(message));
}

TEST(convertMessage, AppendsLaterMessagesToTheSameEntry) {
  MailFolders folders;
  folders.writeMessage("1.MSG", {.subject = "A.ZIP"});
  ASSERT_EQ(folders.run().exitStatus, 0);
  folders.writeMessage("2.MSG", {.subject = "B.ZIP", .attribute = 0x0102});
  ASSERT_EQ(folders.run().exitStatus, 0);
  // 1.MSG is already marked in the second run and its entry still holds a line, so it adds
  // nothing. Files go last first within one message, but a later message's lines go after the
  // earlier ones.
  EXPECT_EQ(readFile(folders.queue() / "Q-00109L.006"), "N T A.ZIP A.ZIP\r\nC T B.ZIP B.ZIP\r\n");
}

TEST(convertMessage, CleansUpOnceTheMailerHasEmptiedTheEntry) {
  MailFolders folders;
  const fs::path tic = folders.writeFile("mail/in/file.tic", "tic");
  const fs::path zip = folders.writeFile("mail/in/file.zip", "zip");
  // The suffix file is named in other letter case than on disk and with a drive letter before a
  // relative path. The clean-up has to find mail/in/file.tic all the same, even where the disk
  // tells case apart.
  const fs::path message =
      folders.writeMessage("1.MSG", {.subject = "c:in\\file.zip c:IN\\FILE.TIC"});
  const fs::path entry = folders.queue() / "Q-00109L.006";

  const ProgramResult first = folders.run();
  ASSERT_EQ(first.exitStatus, 0);
  EXPECT_EQ(readFile(entry), "N T c:IN\\FILE.TIC FILE.TIC\r\nN T c:in\\file.zip file.zip\r\n");

  // The mailer has not sent everything yet: nothing is deleted, nothing is printed.
  const ProgramResult waiting = folders.run();
  EXPECT_EQ(waiting.output, std::string(startLines) + finishLines);
  EXPECT_TRUE(fs::exists(message));
  EXPECT_TRUE(fs::exists(entry));

  // Emptying the entry without deleting it stands in for the mailer having sent all its lines; the
  // entry's length is what the next run goes by.
  fs::resize_file(entry, 0);
  const ProgramResult cleanUp = folders.run();
  EXPECT_EQ(cleanUp.exitStatus, 0);
  EXPECT_EQ(cleanUp.output, std::string(startLines) + finishLines);
  EXPECT_FALSE(fs::exists(message));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(tic)) << "the last file has the delete suffix";
  // The zip was attached as well, but only the subject's last file is a candidate for deletion.
  EXPECT_TRUE(fs::exists(zip));
}

// The messages start out marked with 0xFFFF and have no entry, which counts as an emptied one, so
// a single run goes straight to the clean-up. The message goes in every case; only the fate of the
// attached files differs.
TEST(convertMessage, DeletesBySuffixOnlyWhatTheLastFileNames) {
  struct Case {
    const char* name;
    std::string subject;
    std::vector<std::string> filesOnDisk;
    std::vector<std::string> filesLeft;
  };
  // In the second case a.tic has the suffix but a.zip is the last word, so both stay. "X.T" has
  // three characters against the four of ".TIC", so the comparison must cope with a name shorter
  // than the suffix. A star has to match literally: taken as a pattern, in\*.TIC would delete
  // a.tic. A file or folder that is not there is no error.
  const Case cases[] = {
      {"suffix in any case", "c:in\\file.tic", {"in/file.tic"}, {}},
      {"only the last word counts",
       "in\\a.tic in\\a.zip",
       {"in/a.tic", "in/a.zip"},
       {"in/a.tic", "in/a.zip"}},
      {"shorter than the suffix", "X.T", {"X.T"}, {"X.T"}},
      {"a star is no wildcard", "in\\*.TIC", {"in/a.tic"}, {"in/a.tic"}},
#ifdef _WIN32
      // No Windows file name holds a star or a question mark.
      {"a question mark is no wildcard", "in\\a.ti?", {"in/a.tic"}, {"in/a.tic"}},
#else
      {"a star named exactly", "in\\*.TIC", {"in/*.TIC", "in/a.tic"}, {"in/a.tic"}},
#endif
      {"already gone", "in\\gone.tic", {}, {}},
      {"folder not there", "nowhere\\gone.tic", {}, {}},
  };
  std::string notHere;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    // A disk that refuses a name such as "*.TIC" cannot hold the case. Only that case is passed
    // over, and its name is kept for the skip message.
    if (!std::all_of(c.filesOnDisk.begin(), c.filesOnDisk.end(), [&](const std::string& file) {
          return takesName(folders.mail(), fs::path(file).filename().string());
        })) {
      notHere += std::string(notHere.empty() ? "" : ", ") + c.name;
      continue;
    }
    for (const std::string& file : c.filesOnDisk) {
      folders.writeFile("mail/" + file, "x");
    }
    folders.writeMessage("1.MSG", {.subject = c.subject, .attribute = 0xFFFF});
    const ProgramResult result = folders.run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_FALSE(fs::exists(folders.mail() / "1.MSG"));
    EXPECT_TRUE(fs::is_empty(folders.queue())) << "a missing entry is not left behind";
    std::vector<std::string> left;
    // Going through filesOnDisk in its own order keeps `left` comparable with filesLeft, whatever
    // order the disk lists files in.
    for (const std::string& file : c.filesOnDisk) {
      if (fs::exists(folders.mail() / file)) {
        left.push_back(file);
      }
    }
    EXPECT_EQ(left, c.filesLeft);
  }
  // GTEST_SKIP leaves the test at once, so it waits until the other cases have run.
  if (!notHere.empty()) {
    GTEST_SKIP() << noSuchNames << ": " << notHere;
  }
}

TEST(convertMessage, CleanUpWorksWithRelativeFolders) {
  MailFolders folders;
  const fs::path tic = folders.writeFile("mail/a.tic", "x");
  const fs::path message = folders.writeMessage("1.MSG", {.subject = "a.tic"});
  // The queue folder is taken relative to the mail folder, which becomes the working one.
  const std::string commandLine = "mail/..\\queue/robot/.tic";
  const ProgramResult first = folders.run(commandLine);
  ASSERT_EQ(first.exitStatus, 0);
  // The report shows the folders as the command line gave them, not made absolute.
  EXPECT_NE(first.output.find("mail\\1.MSG-->..\\queue\\Q-00109L.006\n"), std::string::npos);
  fs::resize_file(folders.queue() / "Q-00109L.006", 0);
  // The second run must resolve both relative folders just as the first did; otherwise it would
  // miss the emptied entry or the suffix file.
  EXPECT_EQ(folders.run(commandLine).exitStatus, 0);
  EXPECT_FALSE(fs::exists(message));
  EXPECT_FALSE(fs::exists(tic));
  EXPECT_TRUE(fs::is_empty(folders.queue()));
}

TEST(convertMessage, ACleanUpUsesTheEntryOfTheCurrentDefaultZone) {
  MailFolders folders;
  const fs::path message = folders.writeMessage("1.MSG", {.subject = "A.ZIP"});
  ASSERT_EQ(folders.run(folders.commandLine("Robot", ".TIC", "2")).exitStatus, 0);
  // Zone 2's entry still holds its line, but a run for zone 1 looks at zone 1's entry.
  EXPECT_EQ(folders.run(folders.commandLine("Robot", ".TIC", "1")).exitStatus, 0);
  // Zone 1's entry is missing, which counts as emptied, so the message goes while zone 2's line is
  // still waiting. The zone is not remembered from the run that converted it.
  EXPECT_FALSE(fs::exists(message));
  EXPECT_TRUE(fs::exists(folders.queue() / "Q-00209L.006"));
  EXPECT_FALSE(fs::exists(folders.queue() / "Q-00109L.006"));
}

// A message is converted whole or not at all: its addresses and all its files must pass before the
// first queue line is written, and the mark comes after the lines. Otherwise a later run would
// repeat lines already queued.
TEST(convertMessage, FailsBeforeWritingAnythingOfTheFailingMessage) {
  struct Case {
    const char* name;
    MessageFields fields;
  };
  std::string manyWords;
  std::string manyParts;
  // 26 words take 52 bytes, and so do 26 path parts; with "A.ZIP" and a blank added that is 58, so
  // the 72-byte subject field cuts nothing off.
  for (int word = 0; word < 26; ++word) {
    manyWords += "A ";
    manyParts += "p\\";
  }
  // 40000 is beyond the 32767 of a signed 16-bit part. The negative destinations fail because they
  // would have to go into the entry's name, unlike the negative origin point accepted above. A
  // kludge value must end in a carriage return; a line feed does not do.
  const Case cases[] = {
      {"kludge part beyond 16 bits", {.subject = "A.ZIP", .text = "\x01INTL 2:40000/6 1:1/1\r"}},
      {"negative destination", {.subject = "A.ZIP", .destNode = -1}},
      {"negative point", {.subject = "A.ZIP", .text = "\x01TOPT -3\r"}},
      {"marker without carriage return", {.subject = "A.ZIP", .text = "\x01TOPT 3\n"}},
      {"twenty-six files", {.subject = manyWords}},
      {"twenty-six path parts", {.subject = "A.ZIP " + manyParts}},
      // The last file named gets the first line: a failing word named before it must still
      // fail before that line is written.
      {"twenty-six path parts in an earlier file", {.subject = manyParts + " A.ZIP"}},
      {"Ctrl-Z in an earlier file", {.subject = "A\x1A.ZIP B.ZIP"}},
      {"Ctrl-Z in the last file", {.subject = "A.ZIP B.ZIP\x1A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    const MessageFields earlier{.subject = "EARLIER.ZIP"};
    folders.writeMessage("0.MSG", earlier);
    // This run gives the entry a line of its own first, so that a later change to it would show.
    ASSERT_EQ(folders.run().exitStatus, 0);
    const fs::path failing = folders.writeMessage("1.MSG", c.fields);
    const ProgramResult result = folders.run();
    EXPECT_EQ(result.exitStatus, 1);
    // Only the end of the output is compared, so the cases do not fix which report lines come
    // before the trap.
    EXPECT_EQ(result.output.substr(result.output.size() - std::string(trapLines).size()),
              trapLines);
    EXPECT_EQ(readFile(failing), messageBytes(c.fields)) << "not marked";
    EXPECT_EQ(readFile(folders.queue() / "Q-00109L.006"), "N T EARLIER.ZIP EARLIER.ZIP\r\n");
    // One file in the folder means that no second entry was created, not even an empty one under
    // another name.
    EXPECT_EQ(std::distance(fs::directory_iterator(folders.queue()), fs::directory_iterator()), 1);
  }
}

TEST(convertMessage, StopsAtAMissingQueueFolderWithoutMarking) {
  MailFolders folders;
  const MessageFields fields{.subject = "A.ZIP"};
  const fs::path message = folders.writeMessage("1.MSG", fields);
  // Slashes separate the fields of the command line, so the folders go in as DOS paths. The suffix
  // field is left out here.
  const ProgramResult result =
      folders.run(dosPath(folders.mail()) + "/" + dosPath(folders.root() / "none") + "/robot");
  EXPECT_EQ(result.exitStatus, 1);
  // The addresses are reported before the entry is opened, but the "-->" line is missing because
  // the run stops at that opening.
  EXPECT_EQ(result.output, startLines + "From: 1:234/5.0       To: 1:345/6.0\n"s + trapLines);
  EXPECT_EQ(readFile(message), messageBytes(fields));
  EXPECT_FALSE(fs::exists(folders.root() / "none"));
}

}  // namespace
}  // namespace marlowen::testing
