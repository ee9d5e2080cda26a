// Runs of the real program that overlap: one waits for the other, and together they leave what
// one run after the other leaves. The overlap is made certain by holding a folder's lock from
// the test, as a mailer's session script does, while the runs start.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/system.h"
#include "support/held_folder.h"
#include "support/mail_folders.h"
#include "support/mail_invariants.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono_literals::operator""ms;

// The program's system layer, as the test's own.
System& testSystem() {
  static char programName[] = "marlowen";
  static char* arguments[] = {programName, nullptr};
  static const std::unique_ptr<System> system = makeSystem(1, arguments);
  return *system;
}

// Messages to 20 destinations with one to three files each, some converted earlier (their
// entries gone, their suffix files to delete), in `mailFolder` under the root.
void writeMail(const MailFolders& folders, const std::string& mailFolder, int count) {
  for (int index = 0; index < count; ++index) {
    const std::string number = std::to_string(index);
    MessageFields fields;
    if (index % 5 == 0) {
      fields.subject = "..\\files\\" + mailFolder + number + ".TIC";
      fields.attribute = 0xFFFF;
      fields.destNode = static_cast<std::int16_t>(200 + index % 20);
      folders.writeFile("files/" + mailFolder + number + ".TIC", "tick");
    } else {
      fields.destNode = static_cast<std::int16_t>(index % 20);
      for (int file = 0; file <= index % 3; ++file) {
        fields.subject +=
            "C:\\OUT\\" + mailFolder + number + static_cast<char>('A' + file) + ".ZIP ";
      }
    }
    folders.writeFile(mailFolder + "/" + number + ".MSG", messageBytes(fields));
  }
}

// Folders written relative to the root, so that two sets of folders give the same console text.
std::string commandLineFor(const std::string& mailFolder) {
  return mailFolder + "/..\\queue/Robot/.TIC";
}

// Waits a while for runs that must not get on: they are waiting for a lock.
void expectWaiting(std::vector<std::unique_ptr<StartedProgram>>& runs, const MailFolders& folders,
                   const FileTree& before) {
  std::this_thread::sleep_for(300ms);
  for (const auto& run : runs) {
    EXPECT_TRUE(run->running());
    EXPECT_EQ(run->outputSoFar(), "");
  }
  EXPECT_EQ(snapshotFolder(folders.root()), before);
}

std::vector<ProgramResult> finishAll(std::vector<std::unique_ptr<StartedProgram>>& runs) {
  std::vector<ProgramResult> results;
  for (const auto& run : runs) {
    results.push_back(run->finish());
  }
  return results;
}

TEST(overlappingRuns, ARunWaitsForTheHeldMailFolderThenDoesItsWork) {
  MailFolders alone;
  writeMail(alone, "mail", 30);
  const ProgramResult sequential = runMarlowenProgram({commandLineFor("mail")}, alone.root());

  for (const char* held : {"mail", "queue"}) {
    SCOPED_TRACE(held);
    MailFolders folders;
    writeMail(folders, "mail", 30);
    const FileTree before = snapshotFolder(folders.root());
    std::vector<std::unique_ptr<StartedProgram>> runs;  // ended after the lock goes
    HeldFolder lock(folders.root() / held);
    runs.push_back(
        std::make_unique<StartedProgram>(std::vector{commandLineFor("mail")}, folders.root()));
    expectWaiting(runs, folders, before);
    lock.release();
    const ProgramResult result = runs.front()->finish();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, sequential.output);
    EXPECT_EQ(snapshotFolder(folders.root()), snapshotFolder(alone.root()));
  }
}

TEST(overlappingRuns, TwoRunsOnOneMailFolderLeaveWhatOneAfterTheOtherLeaves) {
  MailFolders sequential;
  writeMail(sequential, "mail", 330);
  const ProgramResult first = runMarlowenProgram({commandLineFor("mail")}, sequential.root());
  const ProgramResult second = runMarlowenProgram({commandLineFor("mail")}, sequential.root());
  ASSERT_EQ(first.exitStatus, 0);
  const FileTree expected = snapshotFolder(sequential.root());

  for (int trial = 0; trial < 2; ++trial) {
    SCOPED_TRACE(trial);
    MailFolders folders;
    writeMail(folders, "mail", 330);
    const FileTree before = snapshotFolder(folders.root());
    std::vector<std::unique_ptr<StartedProgram>> runs;  // ended after the lock goes
    HeldFolder lock(folders.mail());
    for (int run = 0; run < 2; ++run) {
      runs.push_back(
          std::make_unique<StartedProgram>(std::vector{commandLineFor("mail")}, folders.root()));
    }
    expectWaiting(runs, folders, before);
    lock.release();
    const std::vector<ProgramResult> results = finishAll(runs);
    // One run did the work, the other found it done: every line once, every message marked.
    EXPECT_EQ(snapshotFolder(folders.root()), expected);
    for (const ProgramResult& result : results) {
      EXPECT_EQ(result.exitStatus, 0);
    }
    EXPECT_TRUE((results[0].output == first.output && results[1].output == second.output) ||
                (results[1].output == first.output && results[0].output == second.output));
  }
}

// Two runs at once, each one's mail folder the other's queue folder: each holds the lock the
// other wants next, and neither waits for ever. Each converts its own messages once.
TEST(overlappingRuns, TwoRunsWhoseFoldersAreEachOthersBothEnd) {
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    MailFolders folders;
    writeMail(folders, "east", 200);
    writeMail(folders, "west", 200);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<StartedProgram>> runs;
    runs.push_back(std::make_unique<StartedProgram>(
        std::vector<std::string>{"east/..\\west/Robot/.TIC"}, folders.root()));
    runs.push_back(std::make_unique<StartedProgram>(
        std::vector<std::string>{"west/..\\east/Robot/.TIC"}, folders.root()));
    for (const ProgramResult& result : finishAll(runs)) {
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_TRUE(result.output.ends_with(finishLines));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    for (const char* folder : {"east", "west"}) {
      for (const auto& item : fs::directory_iterator(folders.root() / folder)) {
        if (item.path().extension() == ".MSG") {
          const std::string bytes = readFile(item.path());
          EXPECT_EQ(bytes.substr(186, 2), "\xFF\xFF") << item.path();
        }
      }
    }
  }
}

TEST(overlappingRuns, ACleanUpWaitsForAConversionIntoTheSameQueueFolder) {
  // mail2 holds converted messages whose entries are empty: cleaned up on their own, they
  // delete those entries, which the new messages of mail fill.
  const auto arrange = [](const MailFolders& folders) {
    writeMail(folders, "mail", 200);
    for (int index = 0; index < 200; ++index) {
      const std::string number = std::to_string(index);
      folders.writeFile("mail2/" + number + ".MSG",
                        messageBytes({.subject = "..\\files\\B" + number + ".TIC",
                                      .destNode = static_cast<std::int16_t>(index % 20),
                                      .attribute = static_cast<std::uint16_t>(0xFFFF)}));
      folders.writeFile("files/B" + number + ".TIC", "tick");
    }
    for (int node = 0; node < 20; ++node) {
      folders.writeFile(std::string("queue/Q-00109L.00") + "0123456789ABCDEFGHIJ"[node], "");
    }
  };
  // The outcomes of the two orders.
  std::vector<FileTree> outcomes;
  for (const auto& order : {std::vector{"mail", "mail2"}, std::vector{"mail2", "mail"}}) {
    MailFolders sequential;
    arrange(sequential);
    for (const char* mail : order) {
      ASSERT_EQ(runMarlowenProgram({commandLineFor(mail)}, sequential.root()).exitStatus, 0);
    }
    outcomes.push_back(snapshotFolder(sequential.root()));
  }

  for (int trial = 0; trial < 2; ++trial) {
    SCOPED_TRACE(trial);
    MailFolders folders;
    arrange(folders);
    const FileTree before = snapshotFolder(folders.root());
    std::vector<std::unique_ptr<StartedProgram>> runs;  // ended after the lock goes
    HeldFolder lock(folders.queue());
    for (const char* mail : {"mail", "mail2"}) {
      runs.push_back(
          std::make_unique<StartedProgram>(std::vector{commandLineFor(mail)}, folders.root()));
    }
    expectWaiting(runs, folders, before);
    lock.release();
    for (const ProgramResult& result : finishAll(runs)) {
      EXPECT_EQ(result.exitStatus, 0);
    }
    const FileTree after = snapshotFolder(folders.root());
    EXPECT_TRUE(after == outcomes[0] || after == outcomes[1]);
  }
}

TEST(overlappingRuns, LetsTheMailFolderGoWhileItWaitsForAQueueFolderOrderedBeforeIt) {
  // Of two folders, the one ordered after the other is the mail folder.
  MailFolders folders;
  folders.writeFile("a/.keep", "");
  folders.writeFile("b/.keep", "");
  const bool aFirst = testSystem().folderLock(dosPath(folders.root() / "a"))->identity() <
                      testSystem().folderLock(dosPath(folders.root() / "b"))->identity();
  const std::string mail = aFirst ? "b" : "a";
  const std::string queue = aFirst ? "a" : "b";
  const std::string commandLine = mail + "/..\\" + queue + "/Robot/.TIC";
  writeMail(folders, mail, 30);
  MailFolders alone;
  alone.writeFile("a/.keep", "");
  alone.writeFile("b/.keep", "");
  writeMail(alone, mail, 30);
  const ProgramResult sequential = runMarlowenProgram({commandLine}, alone.root());

  const FileTree before = snapshotFolder(folders.root());
  std::vector<std::unique_ptr<StartedProgram>> runs;  // ended after the lock goes
  HeldFolder queueLock(folders.root() / queue);
  runs.push_back(std::make_unique<StartedProgram>(std::vector{commandLine}, folders.root()));
  expectWaiting(runs, folders, before);
  {
    // The run waits for the queue folder with the mail folder let go: another run may have it.
    HeldFolder mailLock(folders.root() / mail);
  }
  queueLock.release();
  const ProgramResult result = runs.front()->finish();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, sequential.output);
  EXPECT_EQ(snapshotFolder(folders.root()), snapshotFolder(alone.root()));
}

TEST(overlappingRuns, AMailFolderThatIsAlsoTheQueueFolderIsLockedOnce) {
  MailFolders folders;
  folders.writeFile("mail/1.MSG", messageBytes({.subject = "A.ZIP"}));
  StartedProgram run({"mail/./Robot/.TIC"}, folders.root());
  for (int wait = 0; wait < 100 && run.running(); ++wait) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(run.running()) << "the run waits for itself";
  EXPECT_EQ(run.finish().exitStatus, 0);
  EXPECT_EQ(readFile(folders.mail() / "Q-00109L.006"), "N T A.ZIP A.ZIP\r\n");
}

}  // namespace
}  // namespace marlowen::testing
