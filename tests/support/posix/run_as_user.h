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

}  // namespace marlowen::testing
