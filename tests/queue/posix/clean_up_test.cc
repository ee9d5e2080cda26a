// A later run over a converted message, on a POSIX disk: what its open of the queue entry leaves
// behind in every state of modes, links and file flags the entry, the queue folder and the
// message can be in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>

#include "support/file_system_probe.h"
#include "support/file_tree.h"
#include "support/mail_folders.h"
#include "support/posix/file_flags.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Whether this user can make a file in `folder`: root can, whatever its mode says.
bool canCreateIn(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  const int made = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  if (made < 0) {
    return false;
  }
  ::close(made);
  ::unlink(probe.c_str());
  return true;
}

// What the run did with the entry, the message and its suffix file.
enum class Outcome {
  keptAll,     // exit 0, nothing changed
  cleanedUp,   // exit 0, entry, message and suffix file gone
  stoppedRun,  // exit 1 with the trap's lines, nothing changed
};

TEST(cleanUpConvertedMessage, LeavesWhatItFindsOrCleansUpAsBefore) {
  const std::string entryName = "queue/Q-00109L.006";
  const std::string queuedLine = "N T C:\\F\\A.ZIP A.ZIP\r\n";
  struct Case {
    const char* name;
    std::function<void(const MailFolders&)> arrange;
    std::function<Outcome(const MailFolders&)> outcome;
  };
  const auto always = [](Outcome outcome) {
    return [outcome](const MailFolders&) { return outcome; };
  };
  // A read-only queue folder stops the run only where the user cannot write it after all.
  const auto unlessWritable = [](const MailFolders& folders) {
    return canCreateIn(folders.queue()) ? Outcome::cleanedUp : Outcome::stoppedRun;
  };
  const Case cases[] = {
      {"entry with lines",
       [&](const MailFolders& folders) { folders.writeFile(entryName, queuedLine); },
       always(Outcome::keptAll)},
      {"entry with a Ctrl-Z only",
       [&](const MailFolders& folders) { folders.writeFile(entryName, "\x1A"); },
       always(Outcome::keptAll)},
      {"empty entry", [&](const MailFolders& folders) { folders.writeFile(entryName, ""); },
       always(Outcome::cleanedUp)},
      {"no entry", [](const MailFolders&) {}, always(Outcome::cleanedUp)},
      {"read-only entry with lines",
       [&](const MailFolders& folders) {
         ::chmod(folders.writeFile(entryName, queuedLine).c_str(), 0444);
       },
       always(Outcome::stoppedRun)},
      {"read-only empty entry",
       [&](const MailFolders& folders) { ::chmod(folders.writeFile(entryName, "").c_str(), 0444); },
       always(Outcome::stoppedRun)},
      {"folder at the entry's name",
       [&](const MailFolders& folders) { fs::create_directory(folders.root() / entryName); },
       always(Outcome::stoppedRun)},
      {"link at the entry's name",
       [&](const MailFolders& folders) {
         folders.writeFile("elsewhere", "");
         fs::create_symlink(folders.root() / "elsewhere", folders.root() / entryName);
       },
       always(Outcome::stoppedRun)},
      {"dangling link at the entry's name",
       [&](const MailFolders& folders) {
         fs::create_symlink(folders.root() / "nowhere", folders.root() / entryName);
       },
       always(Outcome::stoppedRun)},
      {"read-only message",
       [](const MailFolders& folders) { ::chmod((folders.mail() / "1.MSG").c_str(), 0444); },
       always(Outcome::stoppedRun)},
      {"read-only queue folder, no entry",
       [](const MailFolders& folders) { ::chmod(folders.queue().c_str(), 0555); }, unlessWritable},
      {"read-only queue folder, empty entry",
       [&](const MailFolders& folders) {
         folders.writeFile(entryName, "");
         ::chmod(folders.queue().c_str(), 0555);
       },
       unlessWritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    if (!makesLinks(folders.root()) || !keepsReadOnly(folders.root())) {
      GTEST_SKIP() << noLinks << ", or " << noReadOnly;
    }
    folders.writeFile("mail/in/a.tic", "tic");
    folders.writeMessage("1.MSG", {.subject = "C:\\F\\A.ZIP in\\a.tic", .attribute = 0xFFFF});
    c.arrange(folders);
    const Outcome outcome = c.outcome(folders);
    std::map<std::string, std::string> expected = treeOf(folders.root());
    if (outcome == Outcome::cleanedUp) {
      expected.erase(entryName);
      expected.erase("mail/1.MSG");
      expected.erase("mail/in/a.tic");
    }

    const ProgramResult result = folders.run();
    EXPECT_EQ(result.exitStatus, outcome == Outcome::stoppedRun ? 1 : 0);
    EXPECT_EQ(result.output,
              startLines + (outcome == Outcome::stoppedRun ? std::string(trapLines) : finishLines));
    ::chmod(folders.queue().c_str(), 0755);
    EXPECT_EQ(treeOf(folders.root()), expected);
  }
}

TEST(cleanUpConvertedMessage, LeavesAWaitingMessageAndItsEntryUntouched) {
  // Its mark already reads 0xFFFF and its entry still holds lines: nothing is written, so not
  // even the times change.
  MailFolders folders;
  if (!keepsModificationTimes(folders.root())) {
    GTEST_SKIP() << noTimesSet;
  }
  const fs::path entry = folders.writeFile("queue/Q-00109L.006", "N T A.ZIP A.ZIP\r\n");
  const fs::path message = folders.writeMessage("1.MSG", {.subject = "A.ZIP", .attribute = 0xFFFF});
  // On whole even seconds, which every file system keeps exactly (FAT's times go by two).
  const fs::file_time_type earlier =
      std::chrono::floor<std::chrono::duration<std::int64_t, std::ratio<2>>>(
          fs::file_time_type::clock::now() - std::chrono::hours(1));
  for (const fs::path& file : {entry, message, folders.queue()}) {
    fs::last_write_time(file, earlier);
  }
  const std::map<std::string, std::string> before = treeOf(folders.root());
  ASSERT_EQ(folders.run().exitStatus, 0);
  EXPECT_EQ(treeOf(folders.root()), before);
  for (const fs::path& file : {entry, message, folders.queue()}) {
    EXPECT_EQ(fs::last_write_time(file), earlier) << file;
  }
}

TEST(cleanUpConvertedMessage, StopsAtAnEntryThatCannotBeOpenedForWriting) {
  // An append-only or immutable entry cannot be opened for appending the way entries are, so
  // its messages stop the run whether it holds lines or not.
  for (const FileFlag flag : {FileFlag::appendOnly, FileFlag::immutable}) {
    for (const std::string& lines : {std::string("N T A.ZIP A.ZIP\r\n"), std::string()}) {
      SCOPED_TRACE(std::string(flag == FileFlag::immutable ? "immutable" : "append-only") +
                   (lines.empty() ? ", empty" : ", with lines"));
      MailFolders folders;
      const fs::path entry = folders.writeFile("queue/Q-00109L.006", lines);
      folders.writeMessage("1.MSG", {.subject = "A.ZIP", .attribute = 0xFFFF});
      if (!setFileFlag(entry, flag, true)) {
        GTEST_SKIP() << "cannot set file flags here";
      }
      const std::map<std::string, std::string> before = treeOf(folders.root());
      const ProgramResult result = folders.run();
      setFileFlag(entry, flag, false);
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.output, startLines + std::string(trapLines));
      EXPECT_EQ(treeOf(folders.root()), before);
    }
  }
}

}  // namespace
}  // namespace marlowen::testing
