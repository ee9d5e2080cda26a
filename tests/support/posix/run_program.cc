#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "support/posix/run_as_user.h"

namespace marlowen::testing {
namespace {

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

ProgramResult runProgram(const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory,
                         std::chrono::microseconds delay, std::optional<User> runAs,
                         const std::function<bool()>& prepare = {}) {
  // Both outputs go to files so that a large output cannot block the child.
  char outName[] = "/tmp/marlowen-out-XXXXXX";
  char errName[] = "/tmp/marlowen-err-XXXXXX";
  const int outFile = ::mkstemp(outName);
  const int errFile = ::mkstemp(errName);
  if (outFile < 0 || errFile < 0) {
    throw std::runtime_error("cannot make output files");
  }
  std::vector<std::string> argv{MARLOWEN_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> argvPointers;
  for (std::string& argument : argv) {
    argvPointers.push_back(argument.data());
  }
  argvPointers.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(outFile, STDOUT_FILENO);
    ::dup2(errFile, STDERR_FILENO);
    if (runAs && (::setgroups(0, nullptr) != 0 || ::setgid(runAs->group) != 0 ||
                  ::setuid(runAs->user) != 0)) {
      ::_exit(125);
    }
    if (prepare && !prepare()) {
      ::_exit(125);
    }
    if (::chdir(workingDirectory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(argvPointers[0], argvPointers.data());
    ::_exit(127);
  }
  int status = 0;
  if (delay != std::chrono::microseconds::max()) {
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
  }
  ::waitpid(child, &status, 0);
  ProgramResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::lseek(outFile, 0, SEEK_SET);
  ::lseek(errFile, 0, SEEK_SET);
  result.output = readAll(outFile);
  result.rawOutput = result.output;
  result.errorOutput = readAll(errFile);
  ::close(outFile);
  ::close(errFile);
  ::unlink(outName);
  ::unlink(errName);
  return result;
}

}  // namespace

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
