// The folder locks of a run, on the fake system: when each is taken, what the run does when the
// queue folder is busy, and what it finds of another run's work once it has its turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/fake_system.h"
#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

using Log = std::vector<std::string>;

const std::string lineOf1 = "N T A.ZIP A.ZIP\r\n";
const std::string lineOf3 = "N T C.ZIP C.ZIP\r\n";

// Three new messages to one entry. `queueFirst`: the queue folder comes before the mail folder
// in the order of folders (it was made first).
void arrange(FakeSystem& system, bool queueFirst) {
  system.makeFolder(queueFirst ? "/queue" : "/mail");
  system.makeFolder(queueFirst ? "/mail" : "/queue");
  system.setCommandTail("\\mail/\\queue/Robot/.TIC");
  system.writeFile("/mail/1.MSG", messageBytes({.subject = "A.ZIP"}));
  system.writeFile("/mail/2.MSG", messageBytes({.subject = "B.ZIP"}));
  system.writeFile("/mail/3.MSG", messageBytes({.subject = "C.ZIP"}));
}

// What another run does while this one waits: it cleans up 2.MSG and converts 3.MSG.
void otherRunsWork(FakeSystem& system) {
  system.removeFile("/mail/2.MSG");
  system.writeFile("/mail/3.MSG", markedCopy(messageBytes({.subject = "C.ZIP"})));
  system.writeFile("/queue/Q-00109L.006", lineOf3);
}

std::string arrowLine(const std::string& message) {
  return consoleLine("\\mail\\" + message + "-->\\queue\\Q-00109L.006");
}

TEST(runLocks, WaitsForTheQueueFolderAtItsFirstUse) {
  FakeSystem system;
  arrange(system, false);
  bool mailHeldMeanwhile = false;
  system.holdLockElsewhere("/queue", [&] {
    mailHeldMeanwhile = system.holdsLock("/mail");
    otherRunsWork(system);
  });
  const FakeRun run = runOnFake(system);
  EXPECT_EQ(run.exitStatus, 0);
  // Ordered after the mail folder, the queue folder is waited for with the mail folder held:
  // the other run cannot have touched the mail, and 2.MSG and 3.MSG are this run's to convert.
  EXPECT_EQ(system.lockLog(),
            (Log{"take /mail", "wait /queue", "take /queue", "release /queue", "release /mail"}));
  EXPECT_TRUE(mailHeldMeanwhile);
  EXPECT_FALSE(system.holdsLock("/mail"));
  EXPECT_FALSE(system.holdsLock("/queue"));
}

TEST(runLocks, LetsTheMailFolderGoToWaitForAQueueFolderOrderedBeforeIt) {
  FakeSystem system;
  arrange(system, true);
  bool mailHeldMeanwhile = true;
  system.holdLockElsewhere("/queue", [&] {
    mailHeldMeanwhile = system.holdsLock("/mail");
    otherRunsWork(system);
  });
  const FakeRun run = runOnFake(system);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(system.lockLog(), (Log{"take /mail", "release /mail", "wait /queue", "take /queue",
                                   "take /mail", "release /queue", "release /mail"}));
  EXPECT_FALSE(mailHeldMeanwhile);
  // As after the other run: 2.MSG is not looked for, 3.MSG is found converted; 1.MSG is read
  // again after the wait.
  const std::string from = "From: 1:234/5.0       To: 1:345/6.0\n";
  EXPECT_EQ(run.console, startLines + from + arrowLine("1.MSG") + finishLines);
  EXPECT_EQ(system.file("/queue/Q-00109L.006"), lineOf3 + lineOf1);
  EXPECT_EQ(system.file("/mail/1.MSG"), markedCopy(messageBytes({.subject = "A.ZIP"})));
}

// A message that names no file, converted before the run first needs the queue folder, keeps
// its mark though the mail folder is let go meanwhile: the other run finds it converted.
TEST(runLocks, WritesWaitingMarksBeforeTheMailFolderIsLetGo) {
  FakeSystem system;
  arrange(system, true);
  system.removeFile("/mail/2.MSG");
  system.removeFile("/mail/3.MSG");
  system.replaceFile("/mail/1.MSG", messageBytes({.subject = " "}));
  system.writeFile("/mail/2.MSG", messageBytes({.subject = "B.ZIP"}));
  bool markedMeanwhile = false;
  system.holdLockElsewhere("/queue", [&] {
    markedMeanwhile = system.file("/mail/1.MSG") == markedCopy(messageBytes({.subject = " "}));
  });
  EXPECT_EQ(runOnFake(system).exitStatus, 0);
  EXPECT_TRUE(markedMeanwhile);
}

// Where the file system offers no lock, the run goes on without one and does its work.
TEST(runLocks, GoesOnWhereTheFileSystemOffersNoLock) {
  for (const char* folder : {"/mail", "/queue"}) {
    SCOPED_TRACE(folder);
    FakeSystem system;
    arrange(system, false);
    system.offerNoLock(folder);
    EXPECT_EQ(runOnFake(system).exitStatus, 0);
    EXPECT_EQ(system.file("/queue/Q-00109L.006"), lineOf1 + "N T B.ZIP B.ZIP\r\n" + lineOf3);
    const std::string other = std::string(folder) == "/mail" ? "/queue" : "/mail";
    EXPECT_FALSE(system.lockLog().empty());
    EXPECT_NE(std::find(system.lockLog().begin(), system.lockLog().end(),
                        "unavailable " + std::string(folder)),
              system.lockLog().end());
    EXPECT_NE(std::find(system.lockLog().begin(), system.lockLog().end(), "take " + other),
              system.lockLog().end());
  }
}

TEST(runLocks, TakesNoQueueLockWhereTheRunDoesNotUseTheQueue) {
  struct Case {
    const char* name;
    MessageFields message;
  };
  const Case cases[] = {
      {"another sender", {.fromName = "Echo Tosser", .subject = "A.ZIP"}},
      {"not local", {.subject = "A.ZIP", .attribute = 0x0010}},
      {"no file named", {.subject = "  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    system.makeFolder("/mail");
    system.makeFolder("/queue");
    system.setCommandTail("\\mail/\\queue/Robot/.TIC");
    system.writeFile("/mail/1.MSG", messageBytes(c.message));
    system.holdLockElsewhere("/queue", [] { FAIL() << "waited for the queue folder"; });
    EXPECT_EQ(runOnFake(system).exitStatus, 0);
    EXPECT_EQ(system.lockLog(), (Log{"take /mail", "release /mail"}));
  }
}

TEST(runLocks, GoesOnWithoutALockOnAMissingQueueFolder) {
  FakeSystem system;
  system.makeFolder("/mail");
  system.setCommandTail("\\mail/\\queue/Robot/.TIC");
  system.writeFile("/mail/1.MSG", messageBytes({.subject = "A.ZIP"}));
  const FakeRun run = runOnFake(system);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.console,
            startLines + std::string("From: 1:234/5.0       To: 1:345/6.0\n") + trapLines);
  EXPECT_EQ(system.lockLog(), (Log{"take /mail", "release /mail"}));
}

TEST(runLocks, WaitsForTheMailFolderBeforeItShowsAnything) {
  FakeSystem system;
  arrange(system, false);
  std::string shownMeanwhile = "not called";
  system.holdLockElsewhere("/mail", [&] { shownMeanwhile = system.consoleText(); });
  EXPECT_EQ(runOnFake(system).exitStatus, 0);
  EXPECT_EQ(shownMeanwhile, "");
  EXPECT_EQ(system.lockLog().front(), "wait /mail");
}

}  // namespace
}  // namespace marlowen::testing
