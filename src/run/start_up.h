#pragma once

#include "run/run_state.h"

namespace marlowen {

// Hides the cursor, clears the console, prints the banner, takes the settings from the command
// line, enters the mail directory and hands over to the scan.
void startUp(RunState& run);

}  // namespace marlowen
