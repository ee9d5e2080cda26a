#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace marlowen::testing {

struct ProgramResult {
  int exitStatus = -1;
  // Standard output, a pipe, with its line ends as "\n". On Windows the program ends lines with
  // CR LF: the run fails its test when it writes a line feed without one.
  std::string output;
  std::string rawOutput;    // standard output byte for byte
  std::string errorOutput;  // standard error
};

// Runs the marlowen of the same build as the tests with `arguments` in `workingDirectory`, its
// output on a pipe. On Windows the program is started with the command line
// "MARLOWEN <arguments joined by spaces>", byte for byte in the OEM code page, as a DOS shell
// passes it.
ProgramResult runMarlowenProgram(const std::vector<std::string>& arguments,
                                 const std::filesystem::path& workingDirectory);
// The same, killed by SIGKILL `delay` after it was started unless it has ended by then; its
// exit status is then 128 + 9.
ProgramResult runMarlowenProgramKilledAfter(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& workingDirectory,
                                            std::chrono::microseconds delay);

// Runs the marlowen-bso of the same build with `arguments` in `workingDirectory`, as above.
ProgramResult runBsoProgram(const std::vector<std::string>& arguments,
                            const std::filesystem::path& workingDirectory);

// The program of the same build, started with `arguments` in `workingDirectory` and left
// running, its output on a pipe as for runMarlowenProgram; the destructor waits for its end.
class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string>& arguments,
                 const std::filesystem::path& workingDirectory);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // False once the program has ended.
  bool running();
  // What it has written to standard output so far.
  std::string outputSoFar() const;
  // Waits for its end.
  ProgramResult finish();

  struct Child;

 private:
  std::unique_ptr<Child> child_;
};

// The console text a run on a pipe shows before its first message line: banner and scan header.
inline constexpr const char* startLines =
    "Marlowen -=- a Flintmoor utility by Talvorne.\n\nScanning *.MSG headers...\n\n";
// What a run on a pipe shows at its normal end, with the cursor at the start of a row.
inline const std::string finishLines = std::string(79, ' ') + "\nFinished!\n";
// A text written at the start of a row and ended, as a pipe shows it: broken every 80 columns.
inline std::string consoleLine(const std::string& text) {
  std::string rows;
  for (std::size_t start = 0; start < text.size(); start += 80) {
    rows += text.substr(start, 80) + "\n";
  }
  return rows.empty() ? "\n" : rows;
}
inline constexpr const char* trapLines =
    "Oh oh!  Orrick must have messed something up in the code.\nExiting with ErrorLevel = 1.\n";

}  // namespace marlowen::testing
