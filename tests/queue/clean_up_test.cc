// A later run over a converted message, on disk: what the clean-up deletes, and what it leaves
// exactly as it was.
#include <gtest/gtest.h>

#include <map>

#include "support/file_system_probe.h"
#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

// Every file and folder under `root` with its bytes ("/" for a folder), to compare whole trees.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    tree[fs::relative(item.path(), root).generic_string()] =
        item.is_directory() ? "/" : readFile(item.path());
  }
  return tree;
}

TEST(cleanUpConvertedMessage, StopsAtAMissingQueueFolder) {
  MailFolders folders;
  folders.writeFile("mail/in/a.tic", "tic");
  folders.writeMessage("1.MSG", {.subject = "in\\a.tic", .attribute = 0xFFFF});
  const std::map<std::string, std::string> before = treeOf(folders.root());
  const ProgramResult result =
      folders.run(dosPath(folders.mail()) + "/" + dosPath(folders.root() / "none") + "/robot/.tic");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, startLines + std::string(trapLines));
  EXPECT_EQ(treeOf(folders.root()), before);
}

TEST(cleanUpConvertedMessage, DeletesEveryMessageOfAMissingSharedEntry) {
  MailFolders folders;
  folders.writeMessage("1.MSG", {.subject = "A.ZIP", .attribute = 0xFFFF});
  folders.writeMessage("2.MSG", {.subject = "B.ZIP", .attribute = 0xFFFF});
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, std::string(startLines) + finishLines);
  EXPECT_TRUE(fs::is_empty(folders.mail()));
  EXPECT_TRUE(fs::is_empty(folders.queue()));
}

TEST(cleanUpConvertedMessage, FindsFoldersAndSuffixFilesWrittenInAnotherCase) {
  // The queue folder named in capitals on the command line, the suffix files in another case
  // than on disk, two of them matching one subject word.
  MailFolders folders;
  if (letterCasesIn(folders.root()) == LetterCases::twoFiles) {
    GTEST_SKIP() << twoSpellingsTwoFiles;
  }
  folders.writeFile("mail/In/File.Tic", "1");
  folders.writeFile("mail/In/FILE.tic", "2");
  folders.writeMessage("1.MSG", {.subject = "in\\file.TIC"});
  folders.writeMessage("2.MSG", {.subject = "IN\\FILE.TIC", .destNode = 7});
  std::string commandLine = folders.commandLine();
  const std::string queue = dosPath(folders.queue());
  commandLine.replace(commandLine.find(queue), queue.size(), dosPath(folders.root()) + "\\QUEUE");
  ASSERT_EQ(folders.run(commandLine).exitStatus, 0);
  EXPECT_EQ(readFile(folders.queue() / "Q-00109L.006"), "N T in\\file.TIC file.TIC\r\n");
  EXPECT_EQ(readFile(folders.queue() / "Q-00109L.007"), "N T IN\\FILE.TIC FILE.TIC\r\n");

  fs::resize_file(folders.queue() / "Q-00109L.006", 0);
  fs::remove(folders.queue() / "Q-00109L.007");
  const ProgramResult cleanUp = folders.run(commandLine);
  EXPECT_EQ(cleanUp.exitStatus, 0);
  EXPECT_EQ(cleanUp.output, std::string(startLines) + finishLines);
  EXPECT_TRUE(fs::is_empty(folders.queue()));
  EXPECT_TRUE(fs::is_empty(folders.mail() / "In")) << "each message deleted one of the two";
  EXPECT_FALSE(fs::exists(folders.mail() / "1.MSG"));
  EXPECT_FALSE(fs::exists(folders.mail() / "2.MSG"));
}

}  // namespace
}  // namespace marlowen::testing
