// Marks of new messages wait for their lines to be on disk, and are written in batches after
// one flush of every entry the batch wrote to.
#include "run/mark_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/fake_system.h"
#include "support/mail_folders.h"
#include "support/message_builder.h"

namespace marlowen::testing {
namespace {

const std::string entry6 = "/queue/Q-00109L.006";
const std::string entry7 = "/queue/Q-00109L.007";

void mailAndQueue(FakeSystem& system) {
  system.makeFolder("/mail");
  system.makeFolder("/queue");
  system.setCommandTail("\\mail/\\queue/Robot/.TIC");
}

bool isMarked(const FakeSystem& system, const std::string& path) {
  const std::string bytes = system.file(path).value_or("");
  return bytes.size() >= 188 && bytes.compare(186, 2, "\xFF\xFF") == 0;
}

// The operations of one kind ("flush", "flush folder", "write"...), in order.
std::vector<std::string> operationsOf(const FakeSystem& system, const std::string& kind) {
  std::vector<std::string> found;
  for (const std::string& operation : system.operationLog()) {
    if (operation.rfind(kind + " /", 0) == 0) {
      found.push_back(operation);
    }
  }
  return found;
}

// Where `operation` first stands in the log; the log's length when it is not there.
std::size_t positionOf(const FakeSystem& system, const std::string& operation) {
  const auto& log = system.operationLog();
  return static_cast<std::size_t>(std::find(log.begin(), log.end(), operation) - log.begin());
}

std::string arrow(const std::string& message, const std::string& entry) {
  return consoleLine("\\mail\\" + message + "-->\\queue\\" + entry);
}

// Three new messages, two of them to one entry, and what a pipe shows for them.
void threeNewMessages(FakeSystem& system) {
  mailAndQueue(system);
  system.writeFile("/mail/1.MSG", messageBytes({.subject = "A.ZIP B.ZIP"}));
  system.writeFile("/mail/2.MSG", messageBytes({.subject = "C.ZIP", .destNode = 7}));
  system.writeFile("/mail/3.MSG", messageBytes({.subject = "D.ZIP"}));
}
const std::string threeNewMessagesShown =
    startLines + std::string("From: 1:234/5.0       To: 1:345/6.0\n") +
    arrow("1.MSG", "Q-00109L.006") + "From: 1:234/5.0       To: 1:345/7.0\n" +
    arrow("2.MSG", "Q-00109L.007") + "From: 1:234/5.0       To: 1:345/6.0\n" +
    arrow("3.MSG", "Q-00109L.006");

TEST(MarkBatch, MarksAfterOneFlushOfEveryEntryWritten) {
  FakeSystem system;
  threeNewMessages(system);
  system.runFreely();
  const FakeRun run = runOnFake(system);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.console, threeNewMessagesShown + finishLines);
  EXPECT_EQ(operationsOf(system, "flush"),
            (std::vector<std::string>{"flush " + entry6, "flush " + entry7}));
  EXPECT_EQ(operationsOf(system, "flush folder"),
            (std::vector<std::string>{"flush folder /queue"}));
  // Every line comes before the flushes, every mark after them.
  const std::size_t lastFlush = positionOf(system, "flush folder /queue");
  EXPECT_EQ(positionOf(system, "write " + entry6), 1u);  // after its creation
  EXPECT_LT(positionOf(system, "create " + entry7), lastFlush);
  for (const char* message : {"/mail/1.MSG", "/mail/2.MSG", "/mail/3.MSG"}) {
    EXPECT_GT(positionOf(system, std::string("write ") + message), lastFlush) << message;
    EXPECT_TRUE(isMarked(system, message)) << message;
  }
}

TEST(MarkBatch, FlushesNothingWhenNothingWasWritten) {
  FakeSystem system;
  mailAndQueue(system);
  system.writeFile("/mail/1.MSG", messageBytes({.fromName = "Echo Tosser"}));
  system.writeFile("/mail/2.MSG", messageBytes({.subject = "A.ZIP", .attribute = 0xFFFF}));
  system.writeFile(entry6, "N T A.ZIP A.ZIP\r\n");
  system.writeFile("/mail/3.MSG", messageBytes({.subject = "", .destNode = 7}));
  system.runFreely();
  EXPECT_EQ(runOnFake(system).exitStatus, 0);
  EXPECT_EQ(operationsOf(system, "flush"), std::vector<std::string>{});
  EXPECT_EQ(operationsOf(system, "flush folder"), std::vector<std::string>{});
  // The message without files is marked all the same.
  EXPECT_TRUE(isMarked(system, "/mail/3.MSG"));
}

TEST(MarkBatch, LeavesTheBatchUnmarkedWhenAFlushFails) {
  for (const std::string& failing : {entry7, std::string("/queue")}) {
    SCOPED_TRACE(failing);
    FakeSystem system;
    threeNewMessages(system);
    system.failFlush(failing, ErrorNumber::deviceIoError);
    const FakeRun failed = runOnFake(system);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.console, threeNewMessagesShown + trapLines);
    for (const char* message : {"/mail/1.MSG", "/mail/2.MSG", "/mail/3.MSG"}) {
      EXPECT_FALSE(isMarked(system, message)) << message;
    }
    // Converted again next run: each line then stands twice.
    system.clearFaults();
    EXPECT_EQ(runOnFake(system).exitStatus, 0);
    EXPECT_EQ(system.file(entry7), "N T C.ZIP C.ZIP\r\nN T C.ZIP C.ZIP\r\n");
    EXPECT_TRUE(isMarked(system, "/mail/2.MSG"));
  }
}

TEST(MarkBatch, MarksWhatWasQueuedBeforeAFailureOrCtrlC) {
  // The second message fails at its line, or Ctrl-C comes at the first one's "-->" line: the
  // first one's mark is written all the same, once its lines are on disk, before the trap's
  // lines or the end.
  for (const bool ctrlC : {false, true}) {
    SCOPED_TRACE(ctrlC ? "Ctrl-C" : "disk full");
    FakeSystem system;
    threeNewMessages(system);
    system.runFreely();
    if (ctrlC) {
      system.requestBreakAfter(3);  // create, write and write of 1.MSG's lines
    } else {
      system.failWrite(entry7, ErrorNumber::diskFull);
    }
    const FakeRun run = runOnFake(system);
    EXPECT_EQ(run.exitStatus, ctrlC ? 0 : 1);
    EXPECT_TRUE(isMarked(system, "/mail/1.MSG"));
    EXPECT_FALSE(isMarked(system, "/mail/2.MSG"));
    EXPECT_FALSE(isMarked(system, "/mail/3.MSG"));
    EXPECT_LT(positionOf(system, "flush " + entry6), positionOf(system, "write /mail/1.MSG"));
    EXPECT_EQ(system.file(entry6), "N T B.ZIP B.ZIP\r\nN T A.ZIP A.ZIP\r\n");
  }
}

TEST(MarkBatch, LeavesAMessageUnmarkedWhenItsEntryFailsToClose) {
  FakeSystem system;
  threeNewMessages(system);
  system.failClose(entry7, ErrorNumber::deviceIoError);
  EXPECT_EQ(runOnFake(system).exitStatus, 1);
  EXPECT_TRUE(isMarked(system, "/mail/1.MSG"));
  EXPECT_FALSE(isMarked(system, "/mail/2.MSG"));
}

TEST(MarkBatch, KeepsAConvertedMessageWhoseEntryHasLinesWaitingForTheirFlush) {
  // 1.MSG's lines, not yet on disk, make the entry that 2.MSG looks at non-empty: 2.MSG stays.
  // Listed the other way round, 2.MSG is cleaned up first, and 1.MSG's entry made anew.
  for (const bool convertedFirst : {false, true}) {
    SCOPED_TRACE(convertedFirst ? "converted message first" : "new message first");
    FakeSystem system;
    mailAndQueue(system);
    system.writeFile(entry6, "");
    const std::string freshPath = convertedFirst ? "/mail/2.MSG" : "/mail/1.MSG";
    const std::string convertedPath = convertedFirst ? "/mail/1.MSG" : "/mail/2.MSG";
    // The listing holds the files in the order they were made.
    if (convertedFirst) {
      system.writeFile(convertedPath,
                       messageBytes({.subject = "\\IN\\OLD.TIC", .attribute = 0xFFFF}));
    }
    system.writeFile(freshPath, messageBytes({.subject = "A.ZIP"}));
    if (!convertedFirst) {
      system.writeFile(convertedPath,
                       messageBytes({.subject = "\\IN\\OLD.TIC", .attribute = 0xFFFF}));
    }
    system.writeFile("/IN/OLD.TIC", "tick");
    system.runFreely();
    EXPECT_EQ(runOnFake(system).exitStatus, 0);
    EXPECT_EQ(system.file(entry6), "N T A.ZIP A.ZIP\r\n");
    EXPECT_TRUE(isMarked(system, freshPath));
    EXPECT_EQ(system.file(convertedPath).has_value(), !convertedFirst);
    EXPECT_EQ(system.file("/IN/OLD.TIC").has_value(), !convertedFirst);
    // The entry made anew reaches the disk, its name too, before the mark.
    EXPECT_LT(positionOf(system, "flush folder /queue"), positionOf(system, "write " + freshPath));
  }
}

TEST(MarkBatch, CommitsWhenFull) {
  FakeSystem system;
  mailAndQueue(system);
  const std::size_t count = MarkBatch::messageLimit + 1;
  for (std::size_t index = 0; index < count; ++index) {
    system.writeFile("/mail/" + std::to_string(index) + ".MSG",
                     messageBytes({.subject = "F" + std::to_string(index) + ".ZIP",
                                   .destNode = static_cast<std::int16_t>(index % 3)}));
  }
  system.runFreely();
  EXPECT_EQ(runOnFake(system).exitStatus, 0);
  // One commit for the full batch, one for the last message at the end.
  EXPECT_EQ(operationsOf(system, "flush folder").size(), 2u);
  EXPECT_EQ(operationsOf(system, "flush").size(), 3u + 1u);
  // The full batch's marks are written before the last message's line.
  const std::string last = "/mail/" + std::to_string(count - 1) + ".MSG";
  const std::vector<std::string> writes = operationsOf(system, "write");
  const auto lastLine = std::find_if(writes.rbegin(), writes.rend(), [](const std::string& write) {
    return write.rfind("write /queue/", 0) == 0;
  });
  ASSERT_NE(lastLine, writes.rend());
  EXPECT_LT(std::find(writes.begin(), writes.end(), "write /mail/0.MSG") - writes.begin(),
            writes.rend() - lastLine - 1);
  EXPECT_TRUE(isMarked(system, "/mail/0.MSG"));
  EXPECT_TRUE(isMarked(system, last));
}

// Whatever the run does after a new message (another new one, skipped ones, the clean-up of
// converted ones), its mark waits half a second at most and one message's work, with the
// marks that came within that time: batch after batch, on a clock far from its start.
TEST(MarkBatch, CommitsOnceItsFirstMarkHasWaitedHalfASecond) {
  using std::chrono::milliseconds;
  const std::string newMessage = messageBytes({.subject = "A.ZIP"});
  const std::string skipped = messageBytes({.fromName = "Sysop", .subject = "A.ZIP"});
  const std::string converted = markedCopy(newMessage);
  struct Case {
    const char* name;
    std::vector<std::string> messages;
    std::size_t commits;  // that flush the entry
  };
  const Case cases[] = {
      {"new messages among skipped ones",
       {newMessage, newMessage, skipped, skipped, skipped, skipped, skipped, skipped, newMessage,
        newMessage, skipped, skipped, skipped, skipped, skipped, skipped, skipped, newMessage},
       3},
      // The first clean-up comes after the marks before it are written.
      {"new messages before converted ones",
       {newMessage, newMessage, converted, converted, converted, converted, converted, converted,
        newMessage},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    mailAndQueue(system);
    std::vector<std::string> names;
    for (std::size_t index = 0; index < c.messages.size(); ++index) {
      names.push_back("/mail/" + std::to_string(index + 10) + ".MSG");
      system.writeFile(names.back(), c.messages[index]);
    }
    system.advanceClock(std::chrono::hours(1000));
    const std::chrono::steady_clock::time_point start = system.now();
    system.advanceClockAtEachMessage(milliseconds(100));
    // When each new message's mark was written; it was read 100 ms after the one before.
    std::vector<std::chrono::steady_clock::time_point> marked(names.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
      if (c.messages[index] == newMessage) {
        system.beforeOperation("write " + names[index],
                               [&, index] { marked[index] = system.now(); });
      }
    }
    EXPECT_EQ(runOnFake(system).exitStatus, 0);
    for (std::size_t index = 0; index < names.size(); ++index) {
      SCOPED_TRACE(names[index]);
      if (c.messages[index] == newMessage) {
        const auto read = start + milliseconds(100) * static_cast<int>(index + 1);
        EXPECT_LE(marked[index] - read, milliseconds(500) + milliseconds(100));
      }
      EXPECT_EQ(isMarked(system, names[index]), c.messages[index] != skipped);
    }
    EXPECT_EQ(operationsOf(system, "flush").size(), c.commits);
  }
}

// Another program deletes a message and writes a new one under its name (or renames a new one
// over it) while the run waits for its lines to reach the disk, or before the clean-up deletes
// it: the new message is neither marked nor deleted, the next run converts it, and the console
// shows what it would have shown without the replacement.
TEST(MarkBatch, MarksAndDeletesOnlyTheMessageThatWasRead) {
  const std::string replacement = messageBytes({.subject = "NEW.ZIP"});
  struct Case {
    const char* name;
    std::string message;  // as the run reads it
    std::string replacedBefore;
  };
  const Case cases[] = {
      {"before its mark", messageBytes({.subject = "A.ZIP"}), "flush " + entry6},
      {"before its clean-up", markedCopy(messageBytes({.subject = "A.ZIP"})), "delete " + entry6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    mailAndQueue(system);
    system.writeFile("/mail/1.MSG", c.message);
    system.writeFile("/mail/2.MSG", messageBytes({.subject = "B.ZIP"}));
    if (c.message != messageBytes({.subject = "A.ZIP"})) {
      system.writeFile(entry6, "");
    }
    system.beforeOperation(c.replacedBefore, [&system, &replacement] {
      system.replaceFile("/mail/1.MSG", replacement);
    });
    FakeSystem undisturbed;
    mailAndQueue(undisturbed);
    undisturbed.writeFile("/mail/1.MSG", c.message);
    undisturbed.writeFile("/mail/2.MSG", messageBytes({.subject = "B.ZIP"}));
    if (c.message != messageBytes({.subject = "A.ZIP"})) {
      undisturbed.writeFile(entry6, "");
    }

    const FakeRun first = runOnFake(system);
    EXPECT_EQ(first.exitStatus, 0);
    EXPECT_EQ(first.console, runOnFake(undisturbed).console);
    EXPECT_EQ(system.file("/mail/1.MSG"), replacement);
    EXPECT_TRUE(isMarked(system, "/mail/2.MSG"));

    EXPECT_EQ(runOnFake(system).exitStatus, 0);
    EXPECT_TRUE(isMarked(system, "/mail/1.MSG"));
    EXPECT_NE(system.file(entry6).value_or("").find("N T NEW.ZIP NEW.ZIP\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace marlowen::testing
