// Whole runs on a system that fails part-way: what stays done, what is left for the next run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/error_number.h"
#include "fakes/fake_system.h"
#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

// The entry for 1:345/6: zone 1 is 001, net 345 is 09L in base 36 and node 6 is 006.
const std::string entryPath = "/queue/Q-00109L.006";
const std::string fromLine = "From: 1:234/5.0       To: 1:345/6.0\n";

std::string arrowLine(const std::string& message) {
  return consoleLine("\\mail\\" + message + "-->\\queue\\Q-00109L.006");
}

// A mail folder \mail and the command line that names it, with \queue as the queue folder.
void arrangeMailFolder(FakeSystem& system) {
  system.makeFolder("/mail");
  // No default zone follows the suffix, so the addresses are completed with zone 1; entryPath and
  // fromLine depend on that.
  system.setCommandTail("\\mail/\\queue/Robot/.TIC");
}

std::vector<std::string> sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Conversion prints the From line, appends the queue lines, and only after them prints the arrow
// line and marks the message. A failure in between therefore leaves the message new, and the next
// run takes it from the start.
TEST(convertMessage, LeavesANewMessageUnmarkedWhenItsLinesFail) {
  // In the order they reach the entry: the last file of the subject comes first.
  const std::string lines[] = {"N T C.TIC C.TIC\r\n", "N T B.ZIP B.ZIP\r\n", "N T A.ZIP A.ZIP\r\n"};
  const std::string allLines = lines[0] + lines[1] + lines[2];
  const std::string convertedConsole = startLines + fromLine + arrowLine("1.MSG") + finishLines;
  // Shared because the last case leaves the folder out at first and creates it as its repair.
  const auto queueFolder = [](FakeSystem& system) { system.makeFolder("/queue"); };
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> arrange;
    std::function<void(FakeSystem&)> repair;
    int linesBefore;  // lines written whole before the failing one
  };
  // The number after the error tells how many writes to the entry succeed first, the last one how
  // many bytes of the failing write reach the disk. In the 3rd-line case two lines stand and 16 of
  // the 17 bytes of the last are written, yet none of the 16 may remain.
  const Case cases[] = {
      {"disk full at the 1st line",
       [&](FakeSystem& system) {
         queueFolder(system);
         system.failWrite(entryPath, ErrorNumber::diskFull, 0, 7);
       },
       [](FakeSystem& system) { system.clearFaults(); }, 0},
      {"disk full at the 2nd line",
       [&](FakeSystem& system) {
         queueFolder(system);
         system.failWrite(entryPath, ErrorNumber::diskFull, 1, 7);
       },
       [](FakeSystem& system) { system.clearFaults(); }, 1},
      {"disk full at the 3rd line",
       [&](FakeSystem& system) {
         queueFolder(system);
         system.failWrite(entryPath, ErrorNumber::diskFull, 2, lines[2].size() - 1);
       },
       [](FakeSystem& system) { system.clearFaults(); }, 2},
      {"entry held by the mailer",
       [&](FakeSystem& system) {
         queueFolder(system);
         system.failOpen(entryPath, ErrorNumber::permissionDenied);
       },
       [](FakeSystem& system) { system.clearFaults(); }, 0},
      {"queue folder missing", [](FakeSystem&) {}, queueFolder, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    arrangeMailFolder(system);
    const std::string message = messageBytes({.subject = "A.ZIP B.ZIP C.TIC"});
    system.writeFile("/mail/1.MSG", message);
    c.arrange(system);

    const FakeRun failed = runOnFake(system);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.console, startLines + fromLine + trapLines);
    std::string written;
    for (int line = 0; line < c.linesBefore; ++line) {
      written += lines[line];
    }
    // Without a queue folder there is no entry at all, and after a failed first line it may exist
    // but be empty; both count as nothing written.
    EXPECT_EQ(system.file(entryPath).value_or(""), written);
    // Not marked: bytes 186 and 187 still hold the attribute it came with.
    EXPECT_EQ(system.file("/mail/1.MSG"), message);

    // The next run converts it again; a line that made it the first time stands twice.
    c.repair(system);
    const FakeRun rerun = runOnFake(system);
    EXPECT_EQ(rerun.exitStatus, 0);
    EXPECT_EQ(rerun.console, convertedConsole);
    // After a failure at the 2nd line, the entry now names C, then C, B and A.
    EXPECT_EQ(system.file(entryPath), written + allLines);
    EXPECT_EQ(system.file("/mail/1.MSG"), markedCopy(message));
  }
}

// Clean-up deletes the entry first, then the message, then the suffix file. Each case breaks one
// of these steps, so its list holds the file that failed and those that come after it.
TEST(cleanUpConvertedMessage, DeletesNothingAfterADeleteThatFails) {
  const std::string suffixFile = "/IN/FILE.TIC";
  const std::string messageFile = "/mail/1.MSG";
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> arrange;
    std::vector<std::string> left;  // the files still there after the run
  };
  const Case cases[] = {
      {"entry fails, read-only",
       [&](FakeSystem& system) { system.failDelete(entryPath, ErrorNumber::pathFileAccessError); },
       {entryPath, messageFile, suffixFile}},
      {"entry fails, held by the mailer",
       [&](FakeSystem& system) { system.failDelete(entryPath, ErrorNumber::permissionDenied); },
       {entryPath, messageFile, suffixFile}},
      {"message fails, access error",
       [&](FakeSystem& system) {
         system.failDelete(messageFile, ErrorNumber::pathFileAccessError);
       },
       {messageFile, suffixFile}},
      {"message fails, held by an editor",
       [&](FakeSystem& system) { system.failDelete(messageFile, ErrorNumber::permissionDenied); },
       {messageFile, suffixFile}},
      {"suffix file read-only",
       [&](FakeSystem& system) { system.setReadOnly(suffixFile); },
       {suffixFile}},
      {"suffix file held by the mailer",
       [&](FakeSystem& system) { system.failDelete(suffixFile, ErrorNumber::permissionDenied); },
       {suffixFile}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    arrangeMailFolder(system);
    // 0xFFFF marks the message as converted, so the run goes to clean-up instead of conversion.
    // The last word ends in .TIC, the suffix from the command line, which makes that file due for
    // deletion.
    const std::string message =
        messageBytes({.subject = "C:\\IN\\FILE.ZIP C:\\IN\\FILE.TIC", .attribute = 0xFFFF});
    system.writeFile(messageFile, message);
    // The entry has to be empty: if it held bytes, clean-up would stop before the first delete and
    // no case would reach its fault.
    system.writeFile(entryPath, "");
    system.writeFile(suffixFile, "tick");
    system.writeFile("/IN/FILE.ZIP", "zip");  // not the last file named: never deleted
    c.arrange(system);

    const FakeRun run = runOnFake(system);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.console, startLines + std::string(trapLines));
    std::vector<std::string> left = c.left;
    left.push_back("/IN/FILE.ZIP");
    EXPECT_EQ(system.filePaths(), sorted(left));
    // In the suffix file cases the message is already gone; where it remains, a failed delete must
    // not have altered it.
    if (system.file(messageFile)) {
      EXPECT_EQ(system.file(messageFile), message);
    }
  }
}

// A message can vanish between the listing of the folder and its reading. The run goes on without
// it, so the exit status stays 0 and a message after it is still converted.
TEST(scanMessages, PassesOverAMessageThatVanishedBeforeItWasOpenedOrAfter) {
  // It ends in a carriage return without a line feed, so on a screen the next output starts over
  // it.
  const std::string skipLine = "Skipping 1.MSG      \r";
  struct Case {
    const char* name;
    std::uint16_t attribute;  // of the message that vanishes
    bool secondMessage;       // 2.MSG, a new message, follows it in the listing
    std::string console;      // after the opening lines
  };
  const Case cases[] = {
      {"new message alone", 0x0110, false, skipLine + finishLines},
      {"converted message alone", 0xFFFF, false, skipLine + finishLines},
      {"new message before another", 0x0110, true,
       skipLine + fromLine + arrowLine("2.MSG") + finishLines},
  };
  for (const Case& c : cases) {
    // Both moments share one expected result, whether the open itself or a step after it meets the
    // missing file.
    for (const bool afterOpen : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (afterOpen ? ", after its open" : ""));
      FakeSystem system;
      arrangeMailFolder(system);
      system.makeFolder("/queue");
      system.writeFile("/mail/1.MSG", messageBytes({.subject = "A.ZIP", .attribute = c.attribute}));
      // Stays empty for a message alone: no queue entry may be made for one that vanished.
      std::vector<std::string> expectedFiles;
      if (c.secondMessage) {
        system.writeFile("/mail/2.MSG", messageBytes({.subject = "B.ZIP"}));
        expectedFiles = {"/mail/2.MSG", entryPath};
      }
      if (afterOpen) {
        system.vanishAfterOpen("/mail/1.MSG");
      } else {
        system.vanishBeforeOpen("/mail/1.MSG");
      }

      const FakeRun run = runOnFake(system);
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.console, startLines + c.console);
      EXPECT_EQ(system.filePaths(), sorted(expectedFiles));
      if (c.secondMessage) {
        EXPECT_EQ(system.file(entryPath), "N T B.ZIP B.ZIP\r\n");
      }
    }
  }
}

}  // namespace
}  // namespace marlowen::testing
