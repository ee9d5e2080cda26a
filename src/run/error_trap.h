#pragma once

#include "common/error_number.h"
#include "run/run_state.h"

namespace marlowen {

// A failure that ended the run: the apology on the console and exit status 1.
void errorTrap(RunState& run, const RunError& error);

// Gives the console its cursor back; returns the exit status the process ends with.
int endRun(RunState& run);

}  // namespace marlowen
