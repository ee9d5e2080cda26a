// Queue entries when the system fails: a failed line leaves nothing of itself behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "common/error_number.h"
#include "fakes/fake_system.h"
#include "queue/queue_entry.h"
#include "support/fails_with.h"

namespace marlowen::testing {
namespace {

const std::string entryPath = "/queue/Q-00109L.006";
const std::string oldLine = "N T C:\\F\\OLD.ZIP OLD.ZIP\r\n";
const std::string newLine = "N T C:\\F\\NEW.ZIP NEW.ZIP\r\n";

void appendNewLine(FakeSystem& system) {
  appendQueueLine(system, "\\queue\\Q-00109L.006", "N T ", "C:\\F\\NEW.ZIP", "NEW.ZIP");
}

TEST(appendQueueLine, KeepsTheEntryAsItWasOnAFullDisk) {
  struct Case {
    const char* name;
    std::optional<std::string> entry;  // nothing: no entry yet
    std::size_t bytesWritten;          // how much of the line the disk took before it filled
  };
  const Case cases[] = {
      {"new entry", std::nullopt, 7},
      {"plain append, nothing written", oldLine, 0},
      {"plain append, part of the line written", oldLine, 7},
      {"plain append, all but the last byte", oldLine, newLine.size() - 1},
      {"over a Ctrl-Z at the end", oldLine + "\x1A", 7},
      {"over a Ctrl-Z alone", "\x1A", 3},
      {"over a Ctrl-Z with dead bytes after it", oldLine + "\x1A" + "ab", 12},
      {"over a Ctrl-Z 20 bytes from the end", oldLine + "\x1A" + std::string(19, 'z'),
       newLine.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    system.makeFolder("/queue");
    if (c.entry) {
      system.writeFile(entryPath, *c.entry);
    }
    system.failWrite(entryPath, ErrorNumber::diskFull, 0, c.bytesWritten);
    EXPECT_THAT([&] { appendNewLine(system); }, failsWith(ErrorNumber::diskFull));
    // A new entry may be left empty, never with a part of the line.
    EXPECT_EQ(system.file(entryPath).value_or(""), c.entry.value_or(""));
  }
}

TEST(appendQueueLine, LeavesNoPartOfTheLineWhenEveryWriteFails) {
  // A failing device fails the put-back of the old bytes too: the entry must still end where
  // it ended, so the mailer never reads a fragment of the new line.
  FakeSystem system;
  system.makeFolder("/queue");
  system.writeFile(entryPath, oldLine + "\x1A");
  system.failWrite(entryPath, ErrorNumber::deviceIoError, 0, 5);
  EXPECT_THAT([&] { appendNewLine(system); }, failsWith(ErrorNumber::deviceIoError));
  EXPECT_EQ(system.file(entryPath).value_or("").size(), oldLine.size() + 1);
}

TEST(appendQueueLine, RefusesAnEntryItCannotWrite) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> arrange;
    ErrorNumber number;
  };
  const Case cases[] = {
      {"queue folder missing", [](FakeSystem&) {}, ErrorNumber::pathNotFound},
      {"read-only entry",
       [](FakeSystem& system) {
         system.writeFile(entryPath, oldLine);
         system.setReadOnly(entryPath);
       },
       ErrorNumber::pathFileAccessError},
      {"entry held by the mailer",
       [](FakeSystem& system) {
         system.writeFile(entryPath, oldLine);
         system.failOpen(entryPath, ErrorNumber::permissionDenied);
       },
       ErrorNumber::permissionDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    c.arrange(system);
    const std::vector<std::string> filesBefore = system.filePaths();
    const std::optional<std::string> entryBefore = system.file(entryPath);
    EXPECT_THAT([&] { appendNewLine(system); }, failsWith(c.number));
    EXPECT_EQ(system.filePaths(), filesBefore);
    EXPECT_EQ(system.file(entryPath), entryBefore);
  }
}

TEST(cleanUpConvertedMessage, StopsWhereTheEntryCouldNotBeOpened) {
  // The look at the entry fails as opening it would: a missing entry that cannot be created (a
  // full disk or queue folder, a folder that allows no new file) and an entry held elsewhere.
  struct Case {
    const char* name;
    std::optional<std::string> entry;  // nothing: no entry
    ErrorNumber number;
  };
  const Case cases[] = {
      {"no room for a new entry", std::nullopt, ErrorNumber::diskFull},
      {"queue folder allows no new file", std::nullopt, ErrorNumber::pathFileAccessError},
      {"queue folder on a read-only disk", std::nullopt, ErrorNumber::permissionDenied},
      {"empty entry held by the mailer", "", ErrorNumber::permissionDenied},
      {"entry with lines held by the mailer", oldLine, ErrorNumber::permissionDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    system.makeFolder("/queue");
    system.writeFile("/mail/1.MSG", "message");
    system.writeFile("/mail/A.TIC", "tic");
    if (c.entry) {
      system.writeFile(entryPath, *c.entry);
    }
    system.failOpen(entryPath, c.number);
    const std::vector<std::string> filesBefore = system.filePaths();
    WaitingEntries waiting;
    EXPECT_THAT(
        [&] {
          cleanUpConvertedMessage(system, "\\queue\\Q-00109L.006", system.fileAt("\\mail\\1.MSG"),
                                  ".TIC", "\\mail\\A.TIC", waiting);
        },
        failsWith(c.number));
    EXPECT_EQ(system.filePaths(), filesBefore);
  }
}

TEST(cleanUpConvertedMessage, LooksOnceAtAnEntryThatHoldsLines) {
  // Messages waiting on one entry: after the first look, the others are not looked at again,
  // whatever the entry would answer now.
  FakeSystem system;
  system.writeFile(entryPath, oldLine);
  system.writeFile("/mail/1.MSG", "message");
  system.writeFile("/mail/2.MSG", "message");
  WaitingEntries waiting;
  cleanUpConvertedMessage(system, "\\queue\\Q-00109L.006", system.fileAt("\\mail\\1.MSG"), ".TIC",
                          "A.ZIP", waiting);
  system.failOpen(entryPath, ErrorNumber::permissionDenied);
  cleanUpConvertedMessage(system, "\\queue\\Q-00109L.006", system.fileAt("\\mail\\2.MSG"), ".TIC",
                          "A.ZIP", waiting);
  EXPECT_EQ(system.filePaths(),
            (std::vector<std::string>{"/mail/1.MSG", "/mail/2.MSG", entryPath}));
}

}  // namespace
}  // namespace marlowen::testing
