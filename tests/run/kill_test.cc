// The real program killed by SIGKILL at many moments of a run over a few hundred messages,
// then run again to the end: nothing lost, no corrupt line, nothing deleted too early.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/mail_folders.h"
#include "support/mail_invariants.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

// New messages with one to three files to 20 destinations, five of whose entries end in a
// Ctrl-Z with dead bytes after it; every third message converted earlier, its entry gone, with
// a suffix file to delete; and some converted to destinations that new messages fill first.
void writeMail(const MailFolders& folders) {
  for (int node = 0; node < 5; ++node) {
    folders.writeFile("queue/Q-00109L.00" + std::to_string(node),
                      "N T OLD.ZIP OLD.ZIP\r\n\x1A" + std::string(40, 'd'));
  }
  for (int index = 0; index < 240; ++index) {
    const std::string number = std::to_string(index);
    MessageFields fields;
    if (index % 3 == 0) {
      fields.subject.append("..\\files\\F").append(number).append(".ZIP ..\\files\\F");
      fields.subject.append(number).append(".TIC");
      fields.attribute = 0xFFFF;
      fields.destNode = static_cast<std::int16_t>(index % 30 < 15 ? 100 + index % 7 : index % 20);
      folders.writeFile("files/F" + number + ".TIC", "tick");
      folders.writeFile("files/F" + number + ".ZIP", "zip");
    } else {
      fields.destNode = static_cast<std::int16_t>(index % 20);
      for (int file = 0; file <= index % 3; ++file) {
        fields.subject += "C:\\OUT\\F" + number + static_cast<char>('A' + file) + ".ZIP ";
      }
    }
    folders.writeMessage(number + ".MSG", fields);
  }
}

// Kills spread evenly over the time of a whole run, then some at and after its end. Here the
// full sweep; under Wine every run and every file of the fixture goes through Wine's server,
// so a kill costs some twenty times as much, and a sweep with fewer points still reaches what
// only the Windows build has (its file handles and sharing, the flush of the entries), while
// the parts all systems share are swept in full on POSIX.
#ifdef _WIN32
constexpr int killsDuringTheRun = 8;
constexpr int killsAfterTheEnd = 2;
#else
constexpr int killsDuringTheRun = 26;
constexpr int killsAfterTheEnd = 6;
#endif

TEST(killedRun, NoKillLosesAFileOrCorruptsALine) {
  MailFolders whole;
  writeMail(whole);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(whole.run().exitStatus, 0);
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  const FileTree done = snapshotFolder(whole.root());

  constexpr int kills = killsDuringTheRun + killsAfterTheEnd;
  int partWay = 0;  // kills that left the mail neither as it was nor as a whole run leaves it
  for (int kill = 0; kill < kills; ++kill) {
    const std::chrono::microseconds delay = runTime * kill / killsDuringTheRun;
    SCOPED_TRACE(::testing::Message() << "killed after " << delay.count() << " us");
    MailFolders folders;
    writeMail(folders);
    const FileTree before = snapshotFolder(folders.root());
    const ProgramResult killed =
        runMarlowenProgramKilledAfter({folders.commandLine()}, folders.root(), delay);
    const FileTree afterKill = snapshotFolder(folders.root());
    if (killed.exitStatus == 128 + 9 && afterKill != before && afterKill != done) {
      ++partWay;
    }
    EXPECT_TRUE(mailInvariantsHold(MailLayout{}, before, afterKill, false));
    const ProgramResult rerun = folders.run();
    EXPECT_EQ(rerun.exitStatus, 0);
    EXPECT_EQ(rerun.errorOutput, "");
    EXPECT_TRUE(mailInvariantsHold(MailLayout{}, before, snapshotFolder(folders.root()), true));
    if (::testing::Test::HasFailure()) {
      return;
    }
  }
  std::printf("whole run %lld us; %d of %d kills stopped it part-way\n",
              static_cast<long long>(runTime.count()), partWay, kills);
  EXPECT_GT(partWay, 0);
}

}  // namespace
}  // namespace marlowen::testing
