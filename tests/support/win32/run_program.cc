/*
 * Starts the built program as a separate Windows process, collects what it writes and turns its
 * end into a ProgramResult. Every run goes through startChild, which sends both outputs to files
 * in a temporary folder, and then finishChild, which waits, reads those files and stores the
 * result in the Child. The one-shot functions do both steps in one call, while StartedProgram
 * keeps the Child between them so that a test can look at the program while it runs. The process
 * handle stays open only until finishChild has run, so later calls must rely on the stored result.
 * The path helpers translate between Linux paths and Wine's drive Z:.
 */
#include "support/win32/run_program.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

#include "support/temp_folder.h"

namespace marlowen::testing {
namespace {

std::wstring wideFromOem(const std::string& bytes) {
  // MultiByteToWideChar fails on a length of 0, so an empty tail has to return before the call.
  if (bytes.empty()) {
    return {};
  }
  const int length = static_cast<int>(bytes.size());
  // The first call only measures. With an explicit length no terminator is counted, so the text
  // holds exactly the converted characters.
  const int needed = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), length, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(needed), L'\0');
  if (needed <= 0 ||
      MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), length, text.data(), needed) != needed) {
    throw std::runtime_error("cannot convert a command line from the OEM code page");
  }
  return text;
}

// A file the child writes to as its standard output or error.
HANDLE inheritableFile(const std::filesystem::path& path) {
  // The TRUE makes the handle inheritable; without it the child could not use it as a standard
  // handle.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Sharing for reading lets the test open the file while the child still holds it for writing, as
  // outputSoFar does.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot make " + path.string());
  }
  return file;
}

// The test's environment block with `extra` added before it (a later duplicate does not count).
std::wstring environmentWith(const std::vector<std::string>& extra) {
  // Builds the layout CreateProcessW expects: each variable ended by a null, then one more null.
  // With "A=1" added to an environment of "B=2" the block is "A=1\0B=2\0\0".
  std::wstring block;
  for (const std::string& variable : extra) {
    block += wideFromOem(variable);
    block += L'\0';
  }
  wchar_t* const current = GetEnvironmentStringsW();
  if (current == nullptr) {
    throw std::runtime_error("cannot read the environment");
  }
  // The view stops at the variable's null, so the step is its length plus 1; an empty string marks
  // the end of the block.
  for (const wchar_t* variable = current; *variable != L'\0';) {
    const std::wstring_view text(variable);
    block.append(text);
    block += L'\0';
    variable += text.size() + 1;
  }
  FreeEnvironmentStringsW(current);
  block += L'\0';
  return block;
}

// The console text as the tests compare it: CR LF is "\n"; a line feed without its carriage
// return is a fault of the program.
std::string withUnixLineEnds(const std::string& raw) {
  std::string text;
  for (std::size_t index = 0; index < raw.size(); ++index) {
    // Only a carriage return directly before a line feed is dropped: "a\r\nb" becomes "a\nb",
    // while a lone "\r" stays in the text.
    if (raw[index] == '\r' && index + 1 < raw.size() && raw[index + 1] == '\n') {
      continue;
    }
    // ADD_FAILURE marks the test as failed but lets it go on, so the whole text is still converted
    // and returned.
    if (raw[index] == '\n' && (index == 0 || raw[index - 1] != '\r')) {
      ADD_FAILURE() << "a line feed without a carriage return at byte " << index;
    }
    text += raw[index];
  }
  return text;
}

}  // namespace

// A started marlowen.exe and the files its outputs go to.
struct StartedProgram::Child {
  // Holds "out" and "err"; it is removed together with the Child, so the files must be read before
  // that.
  TempFolder outputs;
  // Open from startChild until finishChild closes it; not to be used once `result` is set.
  HANDLE process = nullptr;
  // Empty until finishChild has run; having a value also means that the process handle is closed.
  std::optional<ProgramResult> result;
};

namespace {

// Starts marlowen.exe with "MARLOWEN" and `commandTail` as its command line, byte for byte.
std::unique_ptr<StartedProgram::Child> startChild(
    const std::string& commandTail, const std::filesystem::path& workingDirectory,
    const std::vector<std::string>& extraEnvironment) {
  auto child = std::make_unique<StartedProgram::Child>();
  // Both outputs go to files so that a large output cannot block the child.
  const HANDLE out = inheritableFile(child->outputs.path() / "out");
  const HANDLE err = inheritableFile(child->outputs.path() / "err");
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Standard input is the NUL device, so a read by the child meets the end of the input at once
  // instead of waiting.
  const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = out;
  startup.hStdError = err;
  const std::wstring program = windowsPathOf(MARLOWEN_BINARY).wstring();
  // CreateProcessW may write into the command line buffer, so this string must not be const. The
  // program file is passed separately, which leaves "MARLOWEN" as mere text at the head of the
  // line.
  std::wstring commandLine = L"MARLOWEN" + wideFromOem(commandTail);
  std::wstring environment = environmentWith(extraEnvironment);
  const std::wstring directory = workingDirectory.wstring();
  PROCESS_INFORMATION process{};
  // The handles reach the child only because inheritance is TRUE here, and
  // CREATE_UNICODE_ENVIRONMENT is needed because the block is made of wide characters.
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                                      environment.data(), directory.c_str(), &startup, &process);
  // The child has its own inherited copies, so the test's are closed whether or not the start
  // succeeded.
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(nothing);
  if (started == 0) {
    throw std::runtime_error("cannot start marlowen.exe: error " + std::to_string(GetLastError()));
  }
  CloseHandle(process.hThread);
  child->process = process.hProcess;
  return child;
}

// Waits for the child's end, ended by TerminateProcess `delay` after now unless it has ended
// by then: stopped dead, as SIGKILL stops a POSIX process, with the exit status 128 + 9 that
// the POSIX tests see then.
ProgramResult finishChild(StartedProgram::Child& child, std::chrono::microseconds delay) {
  // A second call returns the stored copy, since the handle is closed by then.
  if (child.result) {
    return *child.result;
  }
  DWORD status = 0;
  // The largest delay stands for "never kill" and skips this step.
  if (delay != std::chrono::microseconds::max()) {
    // The wait takes whole milliseconds, so the delay is rounded up: 1500 microseconds become 2
    // ms, and 1 becomes 1 ms rather than none.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    if (WaitForSingleObject(child.process, static_cast<DWORD>(milliseconds)) == WAIT_TIMEOUT) {
      TerminateProcess(child.process, 128 + 9);
    }
  }
  // TerminateProcess returns before the process is gone, so a killed child is waited for here too;
  // its status is then 137. The minute counts from this point, after any delay.
  if (WaitForSingleObject(child.process, 60000) != WAIT_OBJECT_0 ||
      GetExitCodeProcess(child.process, &status) == 0) {
    TerminateProcess(child.process, 255);
    ADD_FAILURE() << "marlowen.exe did not end within a minute";
  }
  CloseHandle(child.process);
  ProgramResult result;
  result.exitStatus = static_cast<int>(status);
  result.rawOutput = readFile(child.outputs.path() / "out");
  result.output = withUnixLineEnds(result.rawOutput);
  result.errorOutput = readFile(child.outputs.path() / "err");
  // From here on running() is false and finish() repeats this result.
  child.result = result;
  return result;
}

ProgramResult runKilledAfter(const std::string& commandTail,
                             const std::filesystem::path& workingDirectory,
                             const std::vector<std::string>& extraEnvironment,
                             std::chrono::microseconds delay) {
  const std::unique_ptr<StartedProgram::Child> child =
      startChild(commandTail, workingDirectory, extraEnvironment);
  return finishChild(*child, delay);
}

std::string tailOf(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    // Each argument gets a blank before it and no quotes: {"-a", "b"} gives " -a b", and an
    // argument that contains a blank is not kept together.
    tail += " " + argument;
  }
  return tail;
}

}  // namespace

std::filesystem::path windowsPathOf(const std::string& buildPath) {
  // Only a leading '/' marks a Linux path; anything else, the empty path included, comes back
  // unchanged.
  if (buildPath.empty() || buildPath.front() != '/') {
    return buildPath;
  }
  std::string path = "Z:" + buildPath;
  for (char& byte : path) {
    if (byte == '/') {
      byte = '\\';
    }
  }
  return path;
}

std::filesystem::path pathOnDriveZ(const std::filesystem::path& path) {
  using UnixFileName = char* (*)(const wchar_t*);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // Looked up at run time because only Wine's kernel32 exports this function; on Windows itself
  // the lookup gives null and the result is an empty path.
  const auto unixFileName = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (unixFileName == nullptr) {
    return {};
  }
  char* const unixName = unixFileName(std::filesystem::absolute(path).c_str());
  if (unixName == nullptr) {
    return {};
  }
  const std::filesystem::path onZ = windowsPathOf(unixName);
  // Wine allocates the name on the process heap and leaves it to the caller to free, which must
  // wait until windowsPathOf has copied it.
  HeapFree(GetProcessHeap(), 0, unixName);
  return onZ;
}

ProgramResult runWithCommandTail(const std::string& commandTail,
                                 const std::filesystem::path& workingDirectory,
                                 const std::vector<std::string>& extraEnvironment) {
  return runKilledAfter(commandTail, workingDirectory, extraEnvironment,
                        std::chrono::microseconds::max());
}

StartedProgram::StartedProgram(const std::vector<std::string>& arguments,
                               const std::filesystem::path& workingDirectory)
    : child_(startChild(tailOf(arguments), workingDirectory, {})) {}

// A program still running when its test ends is stopped, so that it does not outlive the test.
StartedProgram::~StartedProgram() {
  // After finish() this is false and the call below merely returns the stored result. Otherwise
  // that call waits for the end and closes the handle before the output folder is removed.
  if (running()) {
    TerminateProcess(child_->process, 128 + 9);
  }
  finish();
}

bool StartedProgram::running() {
  // The stored result is checked first because the handle is closed once it exists; a wait of 0
  // only polls.
  return !child_->result && WaitForSingleObject(child_->process, 0) == WAIT_TIMEOUT;
}

std::string StartedProgram::outputSoFar() const {
  // These are the raw bytes, with CR LF left as it is, unlike ProgramResult::output.
  return readFile(child_->outputs.path() / "out");
}

ProgramResult StartedProgram::finish() {
  return finishChild(*child_, std::chrono::microseconds::max());
}

ProgramResult runMarlowenProgram(const std::vector<std::string>& arguments,
                                 const std::filesystem::path& workingDirectory) {
  return runMarlowenProgramKilledAfter(arguments, workingDirectory,
                                       std::chrono::microseconds::max());
}

ProgramResult runMarlowenProgramKilledAfter(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& workingDirectory,
                                            std::chrono::microseconds delay) {
  return runKilledAfter(tailOf(arguments), workingDirectory, {}, delay);
}

}  // namespace marlowen::testing
