#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace marlowen::testing {

// Runs marlowen.exe with the command line "MARLOWEN" + `commandTail` (the tail given byte for
// byte, OEM code page, its leading blank included) in `workingDirectory`, with the variables
// `extraEnvironment` ("NAME=value", such as "=D:=D:\\MAIL", a drive's own current directory)
// added to the test's environment.
ProgramResult runWithCommandTail(const std::string& commandTail,
                                 const std::filesystem::path& workingDirectory,
                                 const std::vector<std::string>& extraEnvironment = {});

// The Linux path of a file as Wine's drive Z: (the Linux root) names it: "/tmp/x" -> "Z:\\tmp\\x";
// a Windows path is returned as it is.
std::filesystem::path windowsPathOf(const std::string& buildPath);

// The path through drive Z: of a file of another drive, as Wine maps it ("C:\\users" ->
// "Z:\\root\\.wine\\drive_c\\users"); empty when not running under Wine.
std::filesystem::path pathOnDriveZ(const std::filesystem::path& path);

}  // namespace marlowen::testing
