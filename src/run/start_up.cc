#include "run/start_up.h"

#include "run/scan_loop.h"
#include "run/settings.h"

namespace marlowen {

void startUp(RunState& run) {
  run.console.hideCursor();
  run.console.clearScreen();
  run.console.write("Marlowen -=- a Flintmoor utility by Talvorne.");
  run.console.lineEnd();
  run.settings = readSettings(run.system.commandTail(), run.sharedWords);
  enterMailDirectory(run.system, run.settings.mailDirectory);
  scanMessages(run);
}

}  // namespace marlowen
