#include "run/marlowen.h"

#include <new>
#include <optional>

#include "run/error_trap.h"
#include "run/start_up.h"

namespace marlowen {
namespace {

// Runs one step of the run and keeps the first failure of the run (a Ctrl-C is none): the
// trap's lines come once, after the steps that must run however the run ends.
template <typename Step>
void runStep(Step step, std::optional<RunError>& failure) {
  const auto keep = [&failure](const RunError& error) {
    if (!failure) {
      failure = error;
    }
  };
  try {
    step();
  } catch (const RunError& error) {
    keep(error);
  } catch (const BreakRequest&) {
    // Ctrl-C: the run ends with the exit status it has.
  } catch (const std::bad_alloc&) {
    keep(RunError(ErrorNumber::outOfMemory));
  } catch (const std::exception&) {
    keep(RunError(ErrorNumber::deviceIoError));
  }
}

}  // namespace

int runMarlowen(System& system) {
  RunState run(system);
  // The one trap: every failure of the run ends up here, after unwinding has closed its files.
  std::optional<RunError> failure;
  runStep([&run] { startUp(run); }, failure);
  // Messages whose lines were all written keep their place however the run ends: their marks
  // are written now, once the lines are on disk. If they cannot be put there, the run fails.
  runStep([&run] { run.pendingMarks.commit(); }, failure);
  if (failure) {
    errorTrap(run, *failure);
  }
  return endRun(run);
}

}  // namespace marlowen
