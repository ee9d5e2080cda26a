// The bundled example's whole cycle, on POSIX and on Windows alike: the same entries, marks and
// deletes whatever order the directory lists the messages in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

TEST(runMarlowen, GoesThroughTheBundledExampleCycle) {
  MailFolders folders;
  const fs::path examples = fs::path(MARLOWEN_SOURCE_DIR) / "examples";
  fs::copy(examples / "mail", folders.mail());
  fs::copy(examples / "files", folders.root() / "files");
  const auto messages = filesIn(folders.mail());
  const auto files = filesIn(folders.root() / "files");
  ASSERT_EQ(messages.size(), 6U);
  const std::string commandLine = "mail/..\\queue/File Robot/.TIC/1";

  const ProgramResult first = folders.run(commandLine);
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.errorOutput, "");
  EXPECT_EQ(filesIn(folders.queue()),
            (std::map<std::string, std::string>{
                {"Q-00106Y.00C",
                 "C T ..\\files\\NODELIST.TIC NODELIST.TIC\r\n"
                 "C T ..\\files\\NODELIST.ZIP NODELIST.ZIP\r\n"},
                {"Q-00109L.006", "N T ..\\files\\NEWS.ZIP NEWS.ZIP\r\n"},
                {"Q-00209L.006",
                 "H T ..\\files\\WEEKLY.TIC WEEKLY.TIC\r\n"
                 "H T ..\\files\\WEEKLY.ZIP WEEKLY.ZIP\r\n"},
                {"Q-POINT.003", "N T ..\\files\\POINTS.ZIP POINTS.ZIP\r\n"}}));
  // The robot's four messages are marked; the sysop's letter and the forged inbound one are not.
  auto marked = messages;
  for (const char* name : {"1.MSG", "3.MSG", "4.MSG", "5.MSG"}) {
    marked[name] = markedCopy(marked[name]);
  }
  EXPECT_EQ(filesIn(folders.mail()), marked);
  EXPECT_EQ(filesIn(folders.root() / "files"), files);

  // The mailer sends the files and empties its entries.
  for (const auto& entry : fs::directory_iterator(folders.queue())) {
    fs::resize_file(entry.path(), 0);
  }
  const ProgramResult second = folders.run(commandLine);
  EXPECT_EQ(second.exitStatus, 0);
  // Only the two skip lines are left, in the order the directory gives the messages.
  const std::string skip2 = "Skipping 2.MSG      \r";
  const std::string skip6 = "Skipping 6.MSG      \r";
  EXPECT_THAT(second.output, ::testing::AnyOf(startLines + skip2 + skip6 + finishLines,
                                              startLines + skip6 + skip2 + finishLines));
  EXPECT_TRUE(fs::is_empty(folders.queue()));
  EXPECT_EQ(filesIn(folders.mail()),
            (std::map<std::string, std::string>{{"2.MSG", messages.at("2.MSG")},
                                                {"6.MSG", messages.at("6.MSG")}}));
  auto sent = files;
  sent.erase("NODELIST.TIC");
  sent.erase("WEEKLY.TIC");
  EXPECT_EQ(filesIn(folders.root() / "files"), sent);
}

}  // namespace
}  // namespace marlowen::testing
