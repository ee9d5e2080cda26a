#include "run/start_up.h"

#include <optional>

#include "common/error_number.h"
#include "run/scan_loop.h"
#include "run/settings.h"

namespace marlowen {

void startUp(RunState& run) {
  // The mail folder is locked before anything is shown, so that a run waiting for another
  // shows nothing until its turn; a failure on the way is shown after the banner all the same.
  std::optional<RunError> failure;
  try {
    run.settings = readSettings(run.system.commandTail(), run.sharedWords);
    enterMailDirectory(run.system, run.settings.mailDirectory);
    run.locks.lockMailFolder();
  } catch (const RunError& error) {
    failure = error;
  }
  run.console.hideCursor();
  run.console.clearScreen();
  run.console.write("Marlowen -=- a Flintmoor utility by Talvorne.");
  run.console.lineEnd();
  if (failure) {
    throw *failure;
  }
  scanMessages(run);
}

}  // namespace marlowen
