/*
 * Starts a program in a forked child, with its outputs going to temporary files, and turns its end
 * into a ProgramResult. The run functions go through startProgram and then finishProgram, with a
 * delay and a kill, or a signal, in between where asked. StartedProgram holds the child between
 * calls instead, so that a test can watch it while it runs. Whichever call reaps the child stores
 * its wait status in Child, and the later calls read it from there.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "support/posix/program_command.h"
#include "support/posix/run_as_user.h"

namespace marlowen::testing {
namespace {

// Ends alike at the end of the file and at a read error, which leaves the text read until then.
std::string readAll(int descriptor) {
  std::string text;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

struct User {
  uid_t user;
  gid_t group;
};

}  // namespace

// A child process and the files its outputs go to.
struct StartedProgram::Child {
  pid_t pid = -1;
  int outFile = -1;
  int errFile = -1;
  std::string outName;
  std::string errName;
  // Empty until waitpid has reaped the child. After that the system may give the pid to another
  // process.
  std::optional<int> status;
};

namespace {

// Returns in the parent right after the fork. A start that fails in the child shows only in its
// exit status: 125 for the user or `prepare`, 126 for the working folder, 127 for the exec.
std::unique_ptr<StartedProgram::Child> startProgram(const std::vector<std::string>& arguments,
                                                    const std::filesystem::path& workingDirectory,
                                                    std::optional<User> runAs,
                                                    const std::function<bool()>& prepare = {},
                                                    const char* binary = MARLOWEN_BINARY) {
  // Both outputs go to files so that a large output cannot block the child.
  char outName[] = "/tmp/marlowen-out-XXXXXX";
  char errName[] = "/tmp/marlowen-err-XXXXXX";
  auto started = std::make_unique<StartedProgram::Child>();
  started->outFile = ::mkstemp(outName);
  started->errFile = ::mkstemp(errName);
  if (started->outFile < 0 || started->errFile < 0) {
    throw std::runtime_error("cannot make output files");
  }
  // mkstemp has by now written the real names over the X's.
  started->outName = outName;
  started->errName = errName;
  // Built before the fork, because allocating in the child of a process with threads can deadlock.
  // The pointers lead into the strings of `argv`, which must stay unchanged until the exec.
  std::vector<std::string> argv = marlowenCommand(arguments, binary);
  std::vector<char*> argvPointers;
  for (std::string& argument : argv) {
    argvPointers.push_back(argument.data());
  }
  argvPointers.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(started->outFile, STDOUT_FILENO);
    ::dup2(started->errFile, STDERR_FILENO);
    // The user changes last: once setuid has given up root, the groups can no longer be set.
    if (runAs && (::setgroups(0, nullptr) != 0 || ::setgid(runAs->group) != 0 ||
                  ::setuid(runAs->user) != 0)) {
      ::_exit(125);
    }
    // Comes before chdir, so that the working folder is looked up in the namespace `prepare` may
    // have entered.
    if (prepare && !prepare()) {
      ::_exit(125);
    }
    if (::chdir(workingDirectory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(argvPointers[0], argvPointers.data());
    ::_exit(127);
  }
  started->pid = child;
  return started;
}

ProgramResult finishProgram(StartedProgram::Child& child) {
  // A child already reaped by running() cannot be waited for again.
  if (!child.status) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    child.status = status;
  }
  const int status = *child.status;
  ProgramResult result;
  // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::lseek(child.outFile, 0, SEEK_SET);
  ::lseek(child.errFile, 0, SEEK_SET);
  // The child wrote through the same file offset, so without the rewind above the reading would
  // begin where its output ended.
  result.output = readAll(child.outFile);
  result.rawOutput = result.output;
  result.errorOutput = readAll(child.errFile);
  ::close(child.outFile);
  ::close(child.errFile);
  ::unlink(child.outName.c_str());
  ::unlink(child.errName.c_str());
  // Tells ~StartedProgram that nothing is left to finish.
  child.outFile = child.errFile = -1;
  return result;
}

ProgramResult runProgram(const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory,
                         std::chrono::microseconds delay, std::optional<User> runAs,
                         const std::function<bool()>& prepare = {}) {
  const std::unique_ptr<StartedProgram::Child> child =
      startProgram(arguments, workingDirectory, runAs, prepare);
  // max() means no kill. A program that ends within the delay stays unreaped until finishProgram,
  // so its pid still belongs to it and it keeps its own exit status.
  if (delay != std::chrono::microseconds::max()) {
    std::this_thread::sleep_for(delay);
    ::kill(child->pid, SIGKILL);
  }
  return finishProgram(*child);
}

}  // namespace

StartedProgram::StartedProgram(const std::vector<std::string>& arguments,
                               const std::filesystem::path& workingDirectory)
    : child_(startProgram(arguments, workingDirectory, std::nullopt)) {}

// Waits for a program not yet finished to end by itself, without killing it, and removes its
// output files.
StartedProgram::~StartedProgram() {
  if (child_->outFile >= 0) {
    finish();
  }
}

bool StartedProgram::running() {
  if (child_->status) {
    return false;
  }
  int status = 0;
  // WNOHANG gives 0 while the child runs. Once it gives the pid the status cannot be fetched
  // again, so it is kept for finish().
  if (::waitpid(child_->pid, &status, WNOHANG) == child_->pid) {
    child_->status = status;
    return false;
  }
  return true;
}

std::string StartedProgram::outputSoFar() const {
  std::string text;
  char buffer[4096];
  off_t offset = 0;
  ssize_t got = 0;
  // pread leaves the offset shared with the child where it is; moving it would misplace the
  // child's next write.
  while ((got = ::pread(child_->outFile, buffer, sizeof buffer, offset)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return text;
}

// Closes and removes the output files, so outputSoFar() gives an empty text afterwards, while
// running() still answers from the stored status.
ProgramResult StartedProgram::finish() {
  return finishProgram(*child_);
}

ProgramResult runBsoProgram(const std::vector<std::string>& arguments,
                            const std::filesystem::path& workingDirectory) {
  const std::unique_ptr<StartedProgram::Child> child =
      startProgram(arguments, workingDirectory, std::nullopt, {}, MARLOWEN_BSO_BINARY);
  return finishProgram(*child);
}

ProgramResult runBsoProgramSignalled(const std::vector<std::string>& arguments,
                                     const std::filesystem::path& workingDirectory,
                                     int signalNumber, const std::function<bool(pid_t)>& ready) {
  const std::unique_ptr<StartedProgram::Child> child =
      startProgram(arguments, workingDirectory, std::nullopt, {}, MARLOWEN_BSO_BINARY);
  // 500 polls of 10 ms make the five seconds, not counting the time `ready` itself takes.
  for (int poll = 0; poll < 500 && !ready(child->pid); ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child->pid, signalNumber);
  return finishProgram(*child);
}

ProgramResult runMarlowenProgram(const std::vector<std::string>& arguments,
                                 const std::filesystem::path& workingDirectory) {
  return runProgram(arguments, workingDirectory, std::chrono::microseconds::max(), std::nullopt);
}

ProgramResult runMarlowenProgramKilledAfter(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& workingDirectory,
                                            std::chrono::microseconds delay) {
  return runProgram(arguments, workingDirectory, delay, std::nullopt);
}

ProgramResult runMarlowenProgramAsUser(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& workingDirectory, uid_t user,
                                       gid_t group) {
  return runProgram(arguments, workingDirectory, std::chrono::microseconds::max(),
                    User{user, group});
}

ProgramResult runMarlowenProgramPrepared(const std::vector<std::string>& arguments,
                                         const std::filesystem::path& workingDirectory,
                                         const std::function<bool()>& prepare) {
  return runProgram(arguments, workingDirectory, std::chrono::microseconds::max(), std::nullopt,
                    prepare);
}

}  // namespace marlowen::testing
