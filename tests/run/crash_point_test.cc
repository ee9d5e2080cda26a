// A run stopped dead at every moment, by a kill or by a power cut, and then run again to the
// end: no attached file is lost, no line is corrupt, nothing is deleted too early.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_system.h"
#include "support/mail_folders.h"
#include "support/mail_invariants.h"
#include "support/message_builder.h"

namespace marlowen::testing {
namespace {

struct MailFolder {
  const char* name;
  std::function<void(FakeSystem&)> arrange;
};

void mailAndQueue(FakeSystem& system) {
  system.makeFolder("/mail");
  system.makeFolder("/queue");
  system.setCommandTail("\\mail/\\queue/Robot/.TIC");
}

const MailFolder folders[] = {
    {"new messages with several files",
     [](FakeSystem& system) {
       mailAndQueue(system);
       system.writeFile("/mail/1.MSG",
                        messageBytes({.subject = "C:\\OUT\\A1.ZIP C:\\OUT\\A2.ZIP A3.TIC"}));
       system.writeFile("/mail/2.MSG", messageBytes({.subject = "B1.ZIP B2.ZIP", .destNode = 7}));
       system.writeFile("/mail/3.MSG",
                        messageBytes({.subject = "C1.ZIP C2.ZIP", .attribute = 0x0312}));
     }},
    {"entries with a Ctrl-Z",
     [](FakeSystem& system) {
       mailAndQueue(system);
       // Dead bytes after the Ctrl-Z, longer than the new line: a line written over the Ctrl-Z
       // must never end in them.
       system.writeFile("/queue/Q-00109L.006",
                        "H T OLD.ZIP OLD.ZIP\r\n\x1A" + std::string(60, 'd') + "\r\n");
       system.writeFile("/queue/Q-00109L.007", "\x1A");
       system.writeFile("/mail/1.MSG", messageBytes({.subject = "A1.ZIP A2.ZIP"}));
       system.writeFile("/mail/2.MSG", messageBytes({.subject = "B1.ZIP", .destNode = 7}));
     }},
    {"converted messages cleaned up with their suffix files",
     [](FakeSystem& system) {
       mailAndQueue(system);
       system.writeFile("/mail/1.MSG", messageBytes({.subject = "C:\\IN\\A.ZIP C:\\IN\\A.TIC",
                                                     .attribute = 0xFFFF}));
       system.writeFile("/IN/A.ZIP", "zip");
       system.writeFile("/IN/A.TIC", "tick");
       system.writeFile(
           "/mail/2.MSG",
           messageBytes({.subject = "\\IN\\B.TIC", .destNode = 7, .attribute = 0xFFFF}));
       system.writeFile("/queue/Q-00109L.007", "");
       system.writeFile("/IN/B.TIC", "tick");
       system.writeFile(
           "/mail/3.MSG",
           messageBytes({.subject = "\\IN\\C.TIC", .destNode = 8, .attribute = 0xFFFF}));
       system.writeFile("/queue/Q-00109L.008", "N T \\IN\\C.TIC C.TIC\r\n");
       system.writeFile("/IN/C.TIC", "tick");
     }},
    {"a mix",
     [](FakeSystem& system) {
       mailAndQueue(system);
       // A new message fills an empty entry before a converted one looks at it.
       system.writeFile("/queue/Q-00109L.006", "");
       system.writeFile("/mail/1.MSG", messageBytes({.subject = "A.ZIP B.ZIP"}));
       system.writeFile("/mail/2.MSG",
                        messageBytes({.subject = "\\IN\\OLD.TIC", .attribute = 0xFFFF}));
       system.writeFile("/IN/OLD.TIC", "tick");
       // A converted message deletes its empty entry, and a new one creates it again.
       system.writeFile("/queue/Q-00109L.007", "");
       system.writeFile(
           "/mail/3.MSG",
           messageBytes({.subject = "\\IN\\C.TIC", .destNode = 7, .attribute = 0xFFFF}));
       system.writeFile("/IN/C.TIC", "tick");
       system.writeFile("/mail/4.MSG", messageBytes({.subject = "D.ZIP", .destNode = 7}));
       system.writeFile("/mail/5.MSG", messageBytes({.fromName = "Echo Tosser", .subject = "E"}));
       system.writeFile("/queue/Q-00109L.008", "N T X.ZIP X.ZIP\r\n\x1Ajunk");
       system.writeFile("/mail/6.MSG", messageBytes({.subject = "F.ZIP G.ZIP", .destNode = 8}));
       system.writeFile("/mail/7.MSG", messageBytes({.subject = "", .destNode = 9}));
     }},
};

// How the stopped run ends: a kill keeps all it wrote; a power cut keeps what was on disk.
struct StopModel {
  const char* name;
  bool powerCut;
  FakeSystem::PowerCut cut;
  std::uint32_t seed;
};

std::vector<StopModel> stopModels() {
  std::vector<StopModel> models = {
      {"killed", false, FakeSystem::PowerCut::allLost, 0},
      {"power cut, everything not on disk lost", true, FakeSystem::PowerCut::allLost, 0},
  };
  // Each file loses its writes since its last flush from a point chosen at random on, and
  // each unflushed creation or delete is kept or lost, differently for every seed.
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    models.push_back({"power cut, each change kept or lost at random", true,
                      FakeSystem::PowerCut::keptEach, seed});
  }
  return models;
}

TEST(crashPoints, NoStopLosesAFileOrCorruptsALine) {
  const auto started = std::chrono::steady_clock::now();
  int stops = 0;
  for (const MailFolder& folder : folders) {
    SCOPED_TRACE(folder.name);
    FakeSystem whole;
    folder.arrange(whole);
    whole.runFreely();
    ASSERT_EQ(runOnFake(whole).exitStatus, 0);
    const std::uint64_t operations = whole.operations();
    ASSERT_GT(operations, 0u);

    // Stopped before operation k + 1, for every k; the last k stops nothing (a power cut after
    // a whole run).
    for (std::uint64_t k = 0; k <= operations; ++k) {
      for (const StopModel& model : stopModels()) {
        SCOPED_TRACE(::testing::Message() << "stopped after operation " << k << ", " << model.name
                                          << ", seed " << model.seed);
        FakeSystem system;
        folder.arrange(system);
        const FileTree before = snapshotFiles(system);
        system.stopAfter(k);
        const FakeRun stopped = runOnFakeUntilStopped(system);
        EXPECT_EQ(stopped.exitStatus, k < operations ? -1 : 0);
        if (model.powerCut) {
          system.powerCut(model.cut, model.seed + static_cast<std::uint32_t>(k) * 7919);
        } else {
          system.runFreely();
        }
        EXPECT_TRUE(mailInvariantsHold(MailLayout{}, before, snapshotFiles(system), false));

        const FakeRun rerun = runOnFake(system);
        EXPECT_EQ(rerun.exitStatus, 0) << rerun.console;
        EXPECT_TRUE(mailInvariantsHold(MailLayout{}, before, snapshotFiles(system), true));
        ++stops;
        if (::testing::Test::HasFailure()) {
          return;  // One stop's story is enough to read.
        }
      }
    }
  }
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
  std::printf("%d stopped runs, each run again, in %.2f s\n", stops, took.count());
}

}  // namespace
}  // namespace marlowen::testing
