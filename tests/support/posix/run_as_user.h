#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace marlowen::testing {

// As runMarlowenProgram, as another user (with no supplementary groups); only root may.
// Exit status 125 when the program could not be started as that user.
ProgramResult runMarlowenProgramAsUser(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& workingDirectory, uid_t user,
                                       gid_t group);

}  // namespace marlowen::testing
