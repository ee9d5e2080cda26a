#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace marlowen::testing {

struct ProgramResult {
  int exitStatus = -1;
  std::string output;       // standard output, a pipe
  std::string errorOutput;  // standard error
};

// Runs build/marlowen with `arguments` in `workingDirectory`, its output on a pipe.
ProgramResult runMarlowenProgram(const std::vector<std::string>& arguments,
                                 const std::filesystem::path& workingDirectory);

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
