// marlowen-bso stopped dead at every moment, by a kill or by a power cut, then run again with
// its mailer and marlowen until all mail is gone: every file is sent, none more than twice,
// no entry is emptied before the mailer has sent all its files, and nothing is left behind.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "bso/bso_fixture.h"

namespace marlowen::testing {
namespace {

// The files of each entry, as the mailer finds them.
const std::map<std::string, std::set<std::string>> entryFiles = {
    {"/queue/Q-00209L.006", {"/files/A.ZIP", "/files/B.TIC", "/files/C.ZIP"}},
    {"/queue/Q-00106Y.00C", {"/files/D.ZIP"}},
    {"/queue/Q-POINT.003", {"/files/E.ZIP"}},
    {"/queue/Q-00209L.007", {"/files/F.ZIP", "/files/G.ZIP"}},
    {"/queue/Q-POINT.009", {"/files/H.ZIP"}},
    {"/queue/Q-003001.001", {"/files/I.ZIP"}},
};

struct NodeDay {
  // A node half-way through its day: one destination's files sent and waiting for the sent
  // check, others handed over, others new (to a new zone and a new point folder too).
  void arrange() {
    makeNodeFolders(system);
    for (const char* name :
         {"A.ZIP", "B.TIC", "C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP", "G.ZIP", "H.ZIP", "I.ZIP"}) {
      system.writeFile(std::string("/files/") + name, name);
    }
    system.writeFile("/mail/1.MSG", robotMessage("\\files\\A.ZIP \\FILES\\b.tic", 2, 345, 6));
    system.writeFile("/mail/2.MSG", robotMessage("\\files\\C.ZIP", 2, 345, 6, 0, 0x0112));
    system.writeFile("/mail/3.MSG", robotMessage("\\files\\D.ZIP", 1, 250, 12, 0, 0x0310));
    system.writeFile("/mail/4.MSG", robotMessage("\\files\\E.ZIP", 2, 345, 6, 3));
    system.writeFile("/mail/5.MSG", robotMessage("\\files\\F.ZIP", 2, 345, 7));
    ASSERT_EQ(runOnFake(system).exitStatus, 0);
    ASSERT_EQ(runBsoOnFake(system).exitStatus, 0);
    send("/outb/01590006.flo");
    send("/outb/01590006.clo");
    system.writeFile("/mail/6.MSG", robotMessage("\\files\\G.ZIP", 2, 345, 7));
    system.writeFile("/mail/7.MSG", robotMessage("\\files\\H.ZIP", 2, 345, 8, 9));
    system.writeFile("/mail/8.MSG", robotMessage("\\files\\I.ZIP", 3, 1, 1));
    ASSERT_EQ(runOnFake(system).exitStatus, 0);
  }

  void send(const std::string& flowFile) {
    for (const std::string& path : sendLikeBinkd(system, flowFile)) {
      ++timesSent[path];
    }
  }

  // What must hold right after the stop.
  void checkAfterStop() {
    for (const std::string& flowFile : flowFiles(system)) {
      EXPECT_NE(system.file(flowFile), "") << flowFile << ": an empty flow file asks for a poll";
    }
    for (const auto& [entry, files] : entryFiles) {
      const auto bytes = system.file(entry);
      if (bytes && !bytes->empty()) {
        continue;
      }
      for (const std::string& file : files) {
        EXPECT_GT(timesSent[file], 0) << entry << " emptied with " << file << " never sent";
      }
    }
  }

  // The node's cycles from then on until its mail is all gone.
  void finishTheDay() {
    for (int cycle = 0; cycle < 6 && !system.listFolder("/mail").empty(); ++cycle) {
      system.advanceWallClock(std::chrono::hours(7));  // a flag left by the stop is stale
      runBsoOnFake(system, {"--sent-only"});
      ASSERT_EQ(runOnFake(system).exitStatus, 0);
      runBsoOnFake(system);
      for (const std::string& flowFile : flowFiles(system)) {
        send(flowFile);
      }
    }
    EXPECT_TRUE(system.listFolder("/mail").empty());
    for (const auto& [entry, files] : entryFiles) {
      for (const std::string& file : files) {
        EXPECT_GE(timesSent[file], 1) << file;
        EXPECT_LE(timesSent[file], 2) << file << ": handed over more than once more";
      }
    }
    for (const std::string& path : system.filePaths()) {
      const bool temporary = path.ends_with(".new") && path.find("/.") != std::string::npos;
      EXPECT_FALSE(path.ends_with(".bsy") || path.ends_with(".bso") || path.starts_with("/queue") ||
                   temporary)
          << path;
    }
  }

  FakeSystem system;
  std::map<std::string, int> timesSent;
};

// Runs the stopped run; true when it ran to its end without being stopped.
bool runUntilStopped(FakeSystem& system) {
  try {
    runBsoOnFake(system);
    return true;
  } catch (const ProgramKilled&) {
    return false;
  }
}

TEST(CrashPointSweep, EveryKillAndPowerCutLosesNothing) {
  for (const bool powerCut : {false, true}) {
    bool ranToTheEnd = false;
    for (std::uint64_t stop = 0; !ranToTheEnd; ++stop) {
      SCOPED_TRACE((powerCut ? "power cut at operation " : "kill at operation ") +
                   std::to_string(stop));
      NodeDay test;
      test.arrange();
      test.system.stopAfter(stop);
      ranToTheEnd = runUntilStopped(test.system);
      if (powerCut) {
        test.system.powerCut(FakeSystem::PowerCut::keptEach, static_cast<std::uint32_t>(stop));
      } else {
        test.system.runFreely();
      }
      test.checkAfterStop();
      test.finishTheDay();
      ASSERT_LT(stop, 200U);
      if (::testing::Test::HasFailure()) {
        return;
      }
    }
  }
}

}  // namespace
}  // namespace marlowen::testing
