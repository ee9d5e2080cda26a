// marlowen-bso on the fake system: what a run hands over, when it empties an entry, and what
// it leaves alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bso/bso_fixture.h"

namespace marlowen::testing {
namespace {

using ::testing::HasSubstr;

// Gives each test a fresh fake system with the node's folders and three files to send. Most of the
// work follows one path: robot messages become queue entries through marlowen, marlowen-bso hands
// the lines over, and the test plays the mailer by editing or removing flow files between runs.
// Entry names hold the address in base 36: Q-00209L.006 is 2:345/6, as 09L is 9 * 36 + 21 = 345.
class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    makeNodeFolders(system);
    // The stored names differ in letter case from what the subjects say, so \FILES\NODELIST.Z01
    // has to be found without regard to case and written to the flow file as /files/Nodelist.Z01.
    system.writeFile("/files/NEWS.ZIP", "news");
    system.writeFile("/files/Nodelist.Z01", "nodes");
    system.writeFile("/files/a.tic", "tic");
  }
  // Converts the messages of the mail folder into queue lines, as the node's marlowen does.
  void runMarlowen() { ASSERT_EQ(runOnFake(system).exitStatus, 0); }

  FakeSystem system;
};

// The attribute picks the kind of flow file: 0x0110 ends in .flo, 0x0112 adds the Crash bit and
// ends in .clo, 0x0310 adds the Hold bit and ends in .hlo. The address picks the rest of the name,
// so these six messages give six flow files.
TEST_F(HandOver, HandsEachLineToItsDestinationsFlowFile) {
  // Mixed letter case and drive letters, as robots write them.
  system.writeFile("/mail/1.MSG", robotMessage("C:\\FILES\\news.zip \\files\\A.TIC", 2, 345, 6));
  system.writeFile("/mail/2.MSG", robotMessage("\\FILES\\NODELIST.Z01", 2, 345, 6, 0, 0x0112));
  system.writeFile("/mail/3.MSG", robotMessage("\\files\\a.tic", 2, 345, 6, 0, 0x0310));
  system.writeFile("/mail/4.MSG", robotMessage("D:\\files\\news.zip", 1, 250, 12));
  system.writeFile("/mail/5.MSG", robotMessage("\\files\\a.tic", 2, 345, 6, 3));
  // A point of the node itself, 2:234/5.7, gets a point folder like any other: 234 is 0xea, hence
  // 00ea0005.pnt.
  system.writeFile("/mail/6.MSG", robotMessage("\\files\\NEWS.ZIP", 2, 234, 5, 7));
  runMarlowen();

  const BsoRun run = runBsoOnFake(system);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // marlowen takes the last file named in a subject first, so a.tic comes before NEWS.ZIP.
  EXPECT_EQ(system.file("/outb/01590006.flo"), "/files/a.tic\n/files/NEWS.ZIP\n");
  EXPECT_EQ(system.file("/outb/01590006.clo"), "/files/Nodelist.Z01\n");
  EXPECT_EQ(system.file("/outb/01590006.hlo"), "/files/a.tic\n");
  EXPECT_EQ(system.file("/outb.001/00fa000c.flo"), "/files/NEWS.ZIP\n");
  EXPECT_EQ(system.file("/outb/01590006.pnt/00000003.flo"), "/files/a.tic\n");
  EXPECT_EQ(system.file("/outb/00ea0005.pnt/00000007.flo"), "/files/NEWS.ZIP\n");
  EXPECT_EQ(flowFiles(system).size(), 6U);
  for (const std::string& path : system.filePaths()) {
    EXPECT_FALSE(path.ends_with(".bsy")) << path;
  }
  // Message 1 names two files and the other five name one each: 2 + 5 = 7 lines.
  EXPECT_THAT(run.out, HasSubstr("7 lines handed over, 0 lines sent, 0 entries emptied"));

  // Handed over once: a second run writes nothing.
  const auto before = allFiles(system);
  // The entries still hold their lines, as nothing has been sent yet, so this run meets the same
  // seven lines again and must recognise them as handed over.
  const BsoRun again = runBsoOnFake(system);
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(allFiles(system), before);
  EXPECT_THAT(again.out, HasSubstr("0 lines handed over"));
}

// An entry is emptied as a whole: a line already sent stays in it until the last one is sent too.
// Emptying leaves a file of zero bytes for marlowen to clean up, and removes the .bso record
// beside it.
TEST_F(HandOver, EmptiesAnEntryOnceNoneOfItsLinesIsLive) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\NEWS.ZIP \\files\\a.tic", 2, 345, 6));
  runMarlowen();
  ASSERT_EQ(runBsoOnFake(system).exitStatus, 0);
  ASSERT_EQ(system.file("/outb/01590006.flo"), "/files/a.tic\n/files/NEWS.ZIP\n");

  // One line marked sent in place, the other still live: the entry waits.
  system.writeFile("/outb/01590006.flo", "~files/a.tic\n/files/NEWS.ZIP\n");
  // The mark has overwritten the path's leading slash, as sendLikeBinkd does too, so ~files/a.tic
  // must still be recognised as /files/a.tic.
  BsoRun run = runBsoOnFake(system, {"--sent-only"});
  EXPECT_THAT(run.out, HasSubstr("0 lines handed over, 1 line sent, 0 entries emptied"));
  EXPECT_NE(system.file("/queue/Q-00209L.006"), "");

  // The mailer removes the other line, as Argus does: all sent.
  system.writeFile("/outb/01590006.flo", "~files/a.tic\n");
  // A handed-over line that is missing from the flow file counts as sent, just like a marked one.
  // The check and the emptying both take place under --sent-only.
  run = runBsoOnFake(system, {"--sent-only"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(system.file("/queue/Q-00209L.006"), "");
  EXPECT_FALSE(system.file("/queue/Q-00209L.006.bso"));
  EXPECT_EQ(system.file("/outb/01590006.flo"), "~files/a.tic\n");

  // marlowen then cleans up the message and its suffix file, as for any mailer.
  runMarlowen();
  // a.tic is deleted because it ends in the command line's delete suffix, .TIC; NEWS.ZIP does not
  // and stays.
  EXPECT_FALSE(system.file("/mail/1.MSG"));
  EXPECT_FALSE(system.file("/queue/Q-00209L.006"));
  EXPECT_FALSE(system.file("/files/a.tic"));
  EXPECT_TRUE(system.file("/files/NEWS.ZIP"));
}

TEST_F(HandOver, AFlowFileGoneCountsAsSent) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\NEWS.ZIP", 1, 250, 12, 0, 0x0112));
  runMarlowen();
  ASSERT_EQ(runBsoOnFake(system).exitStatus, 0);
  // The mailer deletes a flow file once nothing in it is live, so a missing file has to be read as
  // sent. The next run is free to hand lines over: if it took the missing file for work not yet
  // done, NEWS.ZIP would go out twice.
  sendLikeBinkd(system, "/outb.001/00fa000c.clo");
  const BsoRun run = runBsoOnFake(system);
  EXPECT_EQ(system.file("/queue/Q-00106Y.00C"), "");
  EXPECT_FALSE(system.file("/outb.001/00fa000c.clo")) << "sent lines are not handed again";
  EXPECT_THAT(run.out, HasSubstr("Q-00106Y.00C: all its files are sent, emptied"));
}

TEST_F(HandOver, AppendsOnlyAndNeverASecondLiveLine) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\NEWS.ZIP \\files\\a.tic", 2, 345, 6));
  runMarlowen();
  // A tosser's line for the same file, with its own prefix; a Ctrl-Z; a last line without its
  // line end.
  const std::string others = "^/files/NEWS.ZIP\r\n\x1A~/old/x.pkt\r\n#/out/0001.pkt";
  // A live line for the same file stands in for ours whatever its prefix, so only a.tic is
  // appended. The other program's bytes stay as they are, Ctrl-Z included, and the missing line
  // end is added first, or a.tic would be glued to 0001.pkt.
  system.writeFile("/outb/01590006.flo", others);
  ASSERT_EQ(runBsoOnFake(system).exitStatus, 0);
  EXPECT_EQ(system.file("/outb/01590006.flo"), others + "\n/files/a.tic\n");

  // The tosser's line is sent: ours went with it, and the entry is all sent.
  system.writeFile("/outb/01590006.flo", "~/files/NEWS.ZIP\r\n~/files/a.tic\n");
  // Here the mark stands before the full path, unlike ~files/a.tic in the test above; both forms
  // count as sent.
  runBsoOnFake(system);
  EXPECT_EQ(system.file("/queue/Q-00209L.006"), "");
}

TEST_F(HandOver, LeavesABusyNodeAndTakesOverAStaleFlag) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\NEWS.ZIP", 2, 345, 6));
  system.writeFile("/mail/2.MSG", robotMessage("\\files\\a.tic", 2, 345, 7));
  runMarlowen();
  system.writeFile("/outb/01590006.bsy", "1234\n");
  system.setAge("/outb/01590006.bsy", std::chrono::hours(5));
  // Without --stale-bsy a flag five hours old is still respected, and only its own node is held
  // up.
  BsoRun run = runBsoOnFake(system);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_THAT(run.out, HasSubstr("2:345/6: busy (/outb/01590006.bsy), left for the next run"));
  EXPECT_FALSE(system.file("/outb/01590006.flo"));
  // The flag belongs to another program, so it is neither removed nor rewritten.
  EXPECT_EQ(system.file("/outb/01590006.bsy"), "1234\n");
  EXPECT_EQ(system.file("/outb/01590007.flo"), "/files/a.tic\n") << "the other node goes on";

  // Older than the stated age: left by a program that died.
  run = runBsoOnFake(system, {"--stale-bsy", "240"});
  EXPECT_THAT(run.out, HasSubstr("busy flag /outb/01590006.bsy was stale, taken over"));
  EXPECT_EQ(system.file("/outb/01590006.flo"), "/files/NEWS.ZIP\n");
  // A flag taken over is removed after the work on the node; left behind, it would keep the mailer
  // away from it.
  EXPECT_FALSE(system.file("/outb/01590006.bsy"));
}

TEST_F(HandOver, APointWithoutAKnownBossWaits) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\a.tic", 2, 345, 6, 3));
  runMarlowen();
  // Another point 3 line, for a file no message names.
  system.writeFile("/queue/Q-POINT.003",
                   *system.file("/queue/Q-POINT.003") + "N T \\files\\NEWS.ZIP NEWS.ZIP\r\n");
  const BsoRun run = runBsoOnFake(system);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_THAT(run.out,
              HasSubstr("Q-POINT.003: \\files\\NEWS.ZIP waits: no message tells the boss of "
                        "point 3"));
  EXPECT_EQ(system.file("/outb/01590006.pnt/00000003.flo"), "/files/a.tic\n");
  sendLikeBinkd(system, "/outb/01590006.pnt/00000003.flo");
  runBsoOnFake(system);
  // a.tic is sent by now, yet the waiting line keeps the entry from being emptied, which would
  // lose it.
  EXPECT_NE(system.file("/queue/Q-POINT.003"), "") << "never sent to a guessed node";
  EXPECT_EQ(flowFiles(system).size(), 0U);
}

TEST_F(HandOver, APointLineHandedOverIsCheckedWhereItWentWhenItsMessageIsGone) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\a.tic", 2, 345, 6, 3));
  system.writeFile("/mail/2.MSG", robotMessage("\\files\\NEWS.ZIP", 2, 345, 6, 3));
  runMarlowen();
  ASSERT_EQ(runBsoOnFake(system).exitStatus, 0);
  // Nothing in the mail folder ties a.tic to 2:345/6.3 any more, as message 2 names another file.
  // The destination has to come from what the earlier run recorded; otherwise the line could never
  // be found sent, and the entry would never be emptied.
  system.removeFile("/mail/1.MSG");
  runBsoOnFake(system);
  EXPECT_EQ(system.file("/outb/01590006.pnt/00000003.flo"), "/files/a.tic\n/files/NEWS.ZIP\n");
  sendLikeBinkd(system, "/outb/01590006.pnt/00000003.flo");
  const BsoRun run = runBsoOnFake(system);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(system.file("/queue/Q-POINT.003"), "");
}

TEST_F(HandOver, SetsAsideJunkAtOnceAndAMissingFileAfterADay) {
  system.writeFile("/queue/Q-00209L.006",
                   "N T \\files\\NEWS.ZIP NEWS.ZIP\r\n"
                   "N T \\files\\GONE.ZIP GONE.ZIP\r\n"
                   "garbage\r\n"
                   "N T \\files\\a.t");
  // No message is needed here, as the entry's name gives the full address. The first two lines are
  // 4 + 15 + 1 + 8 + 2 = 30 bytes each, so the garbage starts at 60 and, being 9 bytes long, puts
  // the torn line at 69.
  BsoRun run = runBsoOnFake(system);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(system.file("/outb/01590006.flo"), "/files/NEWS.ZIP\n");
  EXPECT_THAT(run.out, HasSubstr("Q-00209L.006: \\files\\GONE.ZIP waits: file not found"));
  EXPECT_THAT(run.out, HasSubstr("Q-00209L.006: line at byte 60 left out: not a queue line"));
  EXPECT_THAT(run.out, HasSubstr("line at byte 69 left out: torn line"));

  sendLikeBinkd(system, "/outb/01590006.flo");
  system.advanceWallClock(std::chrono::hours(23));
  // NEWS.ZIP is sent and junk does not hold an entry back, so GONE.ZIP alone keeps this one at 23
  // hours. Two hours later it has been missing for 25, past the limit of 24.
  runBsoOnFake(system);
  EXPECT_NE(system.file("/queue/Q-00209L.006"), "") << "a missing file waits a day";
  system.advanceWallClock(std::chrono::hours(2));
  run = runBsoOnFake(system);
  EXPECT_THAT(run.out, HasSubstr("its file \\files\\GONE.ZIP has not been there for 24 hours"));
  // The left-out file then lists all three lines with the time of the run that emptied the entry,
  // although two of them were already reported by the first run.
  EXPECT_EQ(system.file("/queue/Q-00209L.006"), "");
  // Kept for the sysop, as marlowen now deletes their messages.
  EXPECT_EQ(system.file("/queue/marlowen-bso.left-out"),
            "2027-01-02 01:00 UTC Q-00209L.006: its file \\files\\GONE.ZIP has not been there for "
            "24 hours: N T \\files\\GONE.ZIP GONE.ZIP\n"
            "2027-01-02 01:00 UTC Q-00209L.006: not a queue line: garbage\n"
            "2027-01-02 01:00 UTC Q-00209L.006: torn line (a write cut short), not a file to send: "
            "N T \\files\\a.t\n");
}

TEST_F(HandOver, SentOnlyHandsNothingOverAndStatusChangesNothing) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\NEWS.ZIP", 2, 345, 6));
  system.writeFile("/mail/2.MSG", robotMessage("\\files\\a.tic", 2, 345, 6, 3));
  runMarlowen();
  const auto before = allFiles(system);
  // With lines waiting but none handed over, --sent-only has nothing to check and must leave no
  // flow file, busy flag or record.
  EXPECT_EQ(runBsoOnFake(system, {"--sent-only"}).exitStatus, 0);
  EXPECT_EQ(allFiles(system), before);

  BsoRun status = runBsoOnFake(system, {"--status"});
  EXPECT_EQ(status.exitStatus, 0);
  EXPECT_EQ(allFiles(system), before);
  EXPECT_EQ(status.out,
            "destination               waiting   handed     sent  oldest not sent\n"
            "2:345/6                         1        0        0  2027-01-01 00:00 UTC (0 min)\n"
            "2:345/6.3                       1        0        0  2027-01-01 00:00 UTC (0 min)\n");

  runBsoOnFake(system);
  system.advanceWallClock(std::chrono::hours(3));
  sendLikeBinkd(system, "/outb/01590006.pnt/00000003.flo");
  const auto handed = allFiles(system);
  // The flow file of point 3 is gone, so its line counts as sent and the dash says that nothing is
  // left unsent there. The status only reports this and does not empty the entry. The line for
  // 2:345/6 is handed over but still live, so its age runs on to 3 hours.
  status = runBsoOnFake(system, {"--status"});
  EXPECT_EQ(allFiles(system), handed);
  EXPECT_EQ(status.out,
            "destination               waiting   handed     sent  oldest not sent\n"
            "2:345/6                         0        1        0  2027-01-01 00:00 UTC (3 h)\n"
            "2:345/6.3                       0        0        1  -\n");
}

TEST_F(HandOver, WaitsForTheQueueLockAsMarlowenTakesIt) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\NEWS.ZIP", 2, 345, 6));
  runMarlowen();
  // A marlowen run holds the queue folder and appends a line meanwhile: this run reads the
  // entry only after it.
  system.holdLockElsewhere("/queue", [this] {
    system.writeFile("/queue/Q-00209L.006",
                     *system.file("/queue/Q-00209L.006") + "N T \\files\\a.tic a.tic\r\n");
  });
  // The log already holds the locks of the marlowen run, so its length marks where this run's
  // begin. What follows shows the queue folder's lock alone, released at the end.
  const std::size_t marlowensLocks = system.lockLog().size();
  EXPECT_EQ(runBsoOnFake(system).exitStatus, 0);
  EXPECT_EQ(std::vector<std::string>(
                system.lockLog().begin() + static_cast<std::ptrdiff_t>(marlowensLocks),
                system.lockLog().end()),
            (std::vector<std::string>{"wait /queue", "take /queue", "release /queue"}));
  // a.tic was added only while the lock was held elsewhere, so finding it here proves that the
  // entry was read after the wait.
  EXPECT_EQ(system.file("/outb/01590006.flo"), "/files/NEWS.ZIP\n/files/a.tic\n");
}

TEST_F(HandOver, CtrlCStopsBeforeTheNextNode) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\NEWS.ZIP", 2, 345, 6));
  runMarlowen();
  system.requestBreak();
  // The request is pending before the run starts, so it stops ahead of its first node. No record
  // may be left either: one that claimed a hand-over with no flow file to show for it would make
  // the line count as sent.
  const BsoRun run = runBsoOnFake(system);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "marlowen-bso: interrupted\n");
  EXPECT_EQ(flowFiles(system).size(), 0U);
  EXPECT_FALSE(system.file("/queue/Q-00209L.006.bso"));
}

TEST_F(HandOver, BadInputTouchesNothing) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\NEWS.ZIP", 2, 345, 6));
  runMarlowen();
  const auto before = allFiles(system);
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string err;
  };
  // Status 2 stands for a command line that cannot be used, status 1 for a folder that cannot. The
  // argument " / " names no mail folder because spaces around the separator are trimmed, leaving
  // the field empty.
  const Case cases[] = {
      {{"--bogus"}, 2, "marlowen-bso: unknown option --bogus\n"},
      {{"--outbound", "/outb", "--address", "2:234/5"},
       2,
       "marlowen-bso: missing COMMAND-LINE (marlowen's own command line, as one argument)\n"},
      {{"--outbound", "/outb", "--address", "2:234/5", " / "},
       2,
       "marlowen-bso: COMMAND-LINE names no mail folder\n"},
      {{"--outbound", "/nowhere", "--address", "2:234/5", bsoCommandLine},
       1,
       "marlowen-bso: outbound /nowhere: path not found (it must exist and take new files)\n"},
      {{"--outbound", "/outb", "--address", "2:234/5", "\\post/\\queue"},
       1,
       "marlowen-bso: mail folder \\post: path not found\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.err);
    system.setArguments(test.arguments);
    std::ostringstream out;
    std::ostringstream err;
    // Called directly, as runBsoOnFake would put a valid outbound and address in front of the
    // arguments under test.
    EXPECT_EQ(bso::runBso(system, out, err), test.exitStatus);
    EXPECT_EQ(err.str(), test.err);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(allFiles(system), before);
  }
  // An outbound that takes no new files: no entry is looked at.
  system.failOpen("/outb/.marlowen-bso.probe", ErrorNumber::pathFileAccessError);
  // The run proves that the outbound takes new files by creating a probe file in it, so this
  // failure ends it before any flow file or record is written.
  const BsoRun run = runBsoOnFake(system);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "marlowen-bso: outbound /outb: path/file access error (it must exist and take new "
            "files)\n");
  EXPECT_EQ(allFiles(system), before);
}

TEST_F(HandOver, ANodeThatFailsIsLeftAndTheOthersGoOn) {
  system.writeFile("/mail/1.MSG", robotMessage("\\files\\NEWS.ZIP", 2, 345, 6));
  system.writeFile("/mail/2.MSG", robotMessage("\\files\\a.tic", 2, 345, 7));
  runMarlowen();
  system.failOpen("/outb/01590006.flo", ErrorNumber::permissionDenied);
  const BsoRun run = runBsoOnFake(system);
  // Status 3 tells of a run that went on to its end but had to leave something as it was.
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_EQ(run.err, "marlowen-bso: 2:345/6: permission denied; left as it was\n");
  EXPECT_FALSE(system.file("/outb/01590006.flo"));
  EXPECT_FALSE(system.file("/outb/01590006.bsy")) << "its busy flag is removed";
  EXPECT_EQ(system.file("/outb/01590007.flo"), "/files/a.tic\n");
  system.clearFaults();
  // The failed attempt recorded no hand-over, so the line is now handed over like a new one.
  EXPECT_EQ(runBsoOnFake(system).exitStatus, 0);
  EXPECT_EQ(system.file("/outb/01590006.flo"), "/files/NEWS.ZIP\n");

  // An entry that cannot be read is left with its record.
  const auto record = system.file("/queue/Q-00209L.006.bso");
  system.failOpen("/queue/Q-00209L.006", ErrorNumber::permissionDenied);
  const BsoRun unreadable = runBsoOnFake(system);
  EXPECT_EQ(unreadable.exitStatus, 3);
  EXPECT_EQ(unreadable.err,
            "marlowen-bso: \\queue\\Q-00209L.006: cannot be read (permission denied), left as it "
            "is\n");
  // The record must outlive the failed read: it is what tells a later run that this entry's line
  // was handed over.
  EXPECT_EQ(system.file("/queue/Q-00209L.006.bso"), record);
}

}  // namespace
}  // namespace marlowen::testing
