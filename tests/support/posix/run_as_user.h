#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace marlowen::testing {

// As runMarlowenProgram, as another user (with no supplementary groups); only root may.
// Exit status 125 when the program could not be started as that user.
ProgramResult runMarlowenProgramAsUser(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& workingDirectory, uid_t user,
                                       gid_t group);

// As runMarlowenProgram, with `prepare` called in the new process just before the program
// starts in it (to enter a namespace, say). Exit status 125 when `prepare` returned false.
ProgramResult runMarlowenProgramPrepared(const std::vector<std::string>& arguments,
                                         const std::filesystem::path& workingDirectory,
                                         const std::function<bool()>& prepare);

// As runBsoProgram, with `signalNumber` sent to the program once `ready(pid)` holds (asked
// every few milliseconds), or after five seconds when it never does.
ProgramResult runBsoProgramSignalled(const std::vector<std::string>& arguments,
                                     const std::filesystem::path& workingDirectory,
                                     int signalNumber, const std::function<bool(pid_t)>& ready);

}  // namespace marlowen::testing
