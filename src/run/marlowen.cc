#include "run/marlowen.h"

#include <new>

#include "run/error_trap.h"
#include "run/start_up.h"

namespace marlowen {

int runMarlowen(System& system) {
  RunState run(system);
  // The one trap: every failure of the run ends up here, after unwinding has closed its files.
  try {
    startUp(run);
  } catch (const RunError& error) {
    errorTrap(run, error);
  } catch (const BreakRequest&) {
    // Ctrl-C: the run ends with the exit status it has.
  } catch (const std::bad_alloc&) {
    errorTrap(run, RunError(ErrorNumber::outOfMemory));
  } catch (const std::exception&) {
    errorTrap(run, RunError(ErrorNumber::deviceIoError));
  }
  return endRun(run);
}

}  // namespace marlowen
