// Standard output as the console, when nobody reads it any more.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/mail_folders.h"
#include "support/posix/program_command.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

struct ClosedPipeRun {
  int exitStatus = -1;  // 128 + the signal when a signal ended it
  std::string errorOutput;
};

// Runs build/marlowen with its output on a pipe whose reading end is closed, as when the pager
// or the log process in front of it has gone, and with SIGPIPE at its default: deadly.
ClosedPipeRun runOnClosedPipe(const std::string& commandLine, const fs::path& workingDirectory) {
  int pipeEnds[2];
  char errName[] = "/tmp/marlowen-err-XXXXXX";
  const int errFile = ::mkstemp(errName);
  if (::pipe(pipeEnds) != 0 || errFile < 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  ::close(pipeEnds[0]);
  std::vector<std::string> command = marlowenCommand({commandLine});
  std::vector<char*> argv;
  for (std::string& part : command) {
    argv.push_back(part.data());
  }
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    static_cast<void>(::signal(SIGPIPE, SIG_DFL));
    ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::dup2(errFile, STDERR_FILENO);
    if (::chdir(workingDirectory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ClosedPipeRun run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::close(errFile);
  run.errorOutput = readFile(errName);
  ::unlink(errName);
  return run;
}

TEST(StandardOutput, ARunGoesOnWhenNobodyReadsItsOutput) {
  MailFolders folders;
  // Enough lines to fill the output's buffer several times over.
  for (int number = 1; number <= 300; ++number) {
    folders.writeMessage(std::to_string(number) + ".MSG",
                         {.subject = "F" + std::to_string(number) + ".ZIP"});
  }
  const ClosedPipeRun run = runOnClosedPipe(folders.commandLine(), folders.root());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errorOutput, "");
  const std::string entry = readFile(folders.queue() / "Q-00109L.006");
  EXPECT_NE(entry.find("N T F1.ZIP F1.ZIP\r\n"), std::string::npos);
  EXPECT_NE(entry.find("N T F300.ZIP F300.ZIP\r\n"), std::string::npos);
  EXPECT_EQ(readFile(folders.mail() / "300.MSG"),
            markedCopy(messageBytes({.subject = "F300.ZIP"})));

  // A run that fails still ends with status 1.
  const ClosedPipeRun failing = runOnClosedPipe("\\nowhere", folders.root());
  EXPECT_EQ(failing.exitStatus, 1);
  EXPECT_EQ(failing.errorOutput, "");
}

// The names of the folder's *.MSG files in the order the system lists them.
std::vector<std::string> listedMessages(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".MSG") {
      names.push_back(name);
    }
  }
  ::closedir(listing);
  return names;
}

TEST(StandardOutput, APipeGetsEachSkipLineEndedByACarriageReturn) {
  MailFolders folders;
  const std::string longName = std::string(70, 'N') + ".MSG";
  for (const std::string& name : {std::string("1.MSG"), longName, std::string("22.MSG")}) {
    folders.writeMessage(name, {.fromName = "Echo Tosser"});
  }
  // A line too long for the rest of its row starts at the cursor and wraps at column 80; only
  // its last row can be overwritten.
  std::string expected = startLines;
  for (const std::string& name : listedMessages(folders.mail())) {
    const std::string line = "Skipping " + name + "      ";
    expected += line.size() <= 80 ? line : line.substr(0, 80) + "\n" + line.substr(80);
    expected += "\r";
  }
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.rawOutput, expected + finishLines);
  EXPECT_EQ(result.rawOutput.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace marlowen::testing
