// The real marlowen-bso with the real marlowen, on files in a temporary folder: the command
// line, a whole cycle with a mailer's marks, and a busy node.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fstream>

#include "bso/options.h"
#include "support/file_system_probe.h"
#include "support/held_folder.h"
#include "support/mail_folders.h"
#include "support/posix/run_as_user.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class BsoProgram : public ::testing::Test {
 protected:
  BsoProgram() { fs::create_directory(folders.root() / "outb"); }

  ProgramResult runBso(std::vector<std::string> options = {}) const {
    std::vector<std::string> arguments{"--outbound", (folders.root() / "outb").string(),
                                       "--address", "2:234/5"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(folders.commandLine("Robot", ".TIC", "2"));
    return runBsoProgram(arguments, folders.root());
  }

  MessageFields message(const std::string& subject, std::uint16_t attribute = 0x0110) const {
    return {.subject = subject, .attribute = attribute, .text = "\x01INTL 2:345/6 2:234/5\rHi\r"};
  }

  MailFolders folders;
};

TEST_F(BsoProgram, AnswersHelpVersionAndBadOptions) {
  ProgramResult result = runBsoProgram({"--help"}, folders.root());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, bso::helpText);
  EXPECT_EQ(result.errorOutput, "");
  result = runBsoProgram({"--version"}, folders.root());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_THAT(result.output, HasSubstr("marlowen-bso "));
  result = runBsoProgram({"--outbound", "x", "--adress", "2:234/5", "a/b"}, folders.root());
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errorOutput, "marlowen-bso: unknown option --adress\n");
}

TEST_F(BsoProgram, GoesThroughACycleWithTheMailer) {
  const fs::path files = folders.root() / "files";
  folders.writeFile("files/News.zip", "news");
  folders.writeFile("files/news.tic", "tic");
  // Relative to the mail folder, in another letter case than on disk.
  folders.writeMessage("1.MSG", message("..\\FILES\\NEWS.ZIP ..\\files\\NEWS.TIC"));
  ASSERT_EQ(folders.run(folders.commandLine("Robot", ".TIC", "2")).exitStatus, 0);

  ProgramResult result = runBso();
  EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
  EXPECT_EQ(result.errorOutput, "");
  const fs::path flowFile = folders.root() / "outb" / "01590006.flo";
  // Real paths, as the mailer opens them: the letter case on disk, no prefix. A file system
  // that finds a name in any letter case itself opens the spelling of the message as well.
  const std::string mail = fs::canonical(folders.mail()).string();
  const std::string paths = mail + "/../files/news.tic\n" + mail + "/../files/News.zip\n";
  if (letterCasesIn(folders.root()) == LetterCases::toldApart) {
    EXPECT_EQ(readFile(flowFile), paths);
  } else {
    const auto lower = [](std::string text) {
      std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
      return text;
    };
    EXPECT_EQ(lower(readFile(flowFile)), lower(paths));
  }
  EXPECT_FALSE(fs::exists(folders.root() / "outb" / "01590006.bsy"));

  // binkd marks what it sent with "~"; the sent check then empties the entry, and marlowen
  // cleans up the message and its suffix file.
  std::string marked = readFile(flowFile);
  marked[0] = '~';
  marked[marked.find('\n') + 1] = '~';
  folders.writeFile("outb/01590006.flo", marked);
  result = runBso({"--sent-only"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_THAT(result.output, HasSubstr("Q-00209L.006: all its files are sent, emptied"));
  EXPECT_EQ(readFile(folders.queue() / "Q-00209L.006"), "");
  ASSERT_EQ(folders.run(folders.commandLine("Robot", ".TIC", "2")).exitStatus, 0);
  EXPECT_FALSE(fs::exists(folders.mail() / "1.MSG"));
  EXPECT_FALSE(fs::exists(files / "news.tic"));
  EXPECT_TRUE(fs::exists(files / "News.zip"));
  EXPECT_TRUE(fs::is_empty(folders.queue()));
}

TEST_F(BsoProgram, LeavesABusyNodeAsItIs) {
  folders.writeFile("files/A.ZIP", "a");
  folders.writeMessage("1.MSG", message("..\\files\\A.ZIP", 0x0112));
  ASSERT_EQ(folders.run(folders.commandLine("Robot", ".TIC", "2")).exitStatus, 0);
  folders.writeFile("outb/01590006.bsy", "");
  const ProgramResult result = runBso();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_THAT(result.output, HasSubstr("2:345/6: busy"));
  EXPECT_FALSE(fs::exists(folders.root() / "outb" / "01590006.clo"));
  EXPECT_TRUE(fs::exists(folders.root() / "outb" / "01590006.bsy"));
}

// Whether the process catches SIGTERM and sleeps (Linux's account of it).
bool sleepsCatchingSigterm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  bool sleeping = false;
  bool caught = false;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("State:")) {
      sleeping = line.find("(sleeping)") != std::string::npos;
    } else if (line.starts_with("SigCgt:")) {
      caught = ((std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1U) != 0;
    }
  }
  return sleeping && caught;
}

TEST_F(BsoProgram, EndsTheRunOnSigtermAsOnCtrlC) {
  // A service manager stops it with SIGTERM while it waits for marlowen's lock on the queue.
  folders.writeFile("files/A.ZIP", "a");
  folders.writeMessage("1.MSG", message("..\\files\\A.ZIP"));
  ASSERT_EQ(folders.run(folders.commandLine("Robot", ".TIC", "2")).exitStatus, 0);
  HeldFolder queue(folders.queue());
  const std::vector<std::string> arguments{"--outbound", (folders.root() / "outb").string(),
                                           "--address", "2:234/5",
                                           folders.commandLine("Robot", ".TIC", "2")};
  const ProgramResult result =
      runBsoProgramSignalled(arguments, folders.root(), SIGTERM, sleepsCatchingSigterm);
  queue.release();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput, "marlowen-bso: interrupted\n");
  EXPECT_TRUE(fs::is_empty(folders.root() / "outb"));
}

}  // namespace
}  // namespace marlowen::testing
