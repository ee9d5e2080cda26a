#include "run/error_trap.h"

namespace marlowen {

void errorTrap(RunState& run, const RunError& /*error*/) {
  // Set first, so that a Ctrl-C while the lines are written cannot turn a failure into success.
  run.exitStatus = 1;
  try {
    run.console.write("Oh oh!  Orrick must have messed something up in the code.");
    run.console.lineEnd();
    run.console.write("Exiting with ErrorLevel = 1.");
    run.console.lineEnd();
  } catch (const BreakRequest&) {
    // The run is ending anyway.
  }
}

int endRun(RunState& run) {
  run.console.restoreCursor();
  return run.exitStatus;
}

}  // namespace marlowen
