/*
 * Runs the steps of one pass in a fixed order over the shared entries, and decides when an entry
 * is finished. Each step relies on what earlier ones stored there.
 */
#include "bso/hand_over.h"

#include <chrono>

#include "bso/pass.h"

namespace marlowen::bso {

bool EntryWork::allDealtWith() const {
  // With no lines the loop below would find nothing open and report the entry finished.
  if (lines.empty()) {
    return false;
  }
  for (const LineWork& line : work) {
    if (!line.setAside.empty()) {
      continue;
    }
    if (line.holdup != Holdup::none || line.targets.empty()) {
      return false;
    }
    // A line handed over in this very pass lacks handedBefore, so its entry stays.
    for (const LineTarget& target : line.targets) {
      if (!target.handedBefore || target.seen != LineTarget::Seen::gone) {
        return false;
      }
    }
  }
  return true;
}

PassTotals runPass(System& system, const BsoOptions& options, const RunSettings& settings,
                   PassMode mode, std::ostream& out, std::ostream& err,
                   std::vector<EntryWork>& entries) {
  Pass pass{system, options, settings, mode, out, err, entries, {}, 0, {}};
  pass.now = std::chrono::duration_cast<std::chrono::seconds>(system.wallClock().time_since_epoch())
                 .count();
  pass.readEntries();
  pass.planLines();
  pass.visitNodes();
  if (mode == PassMode::status) {
    return pass.totals;
  }
  pass.reportWaiting();
  pass.writeRecords();
  // Records are written even after an interruption; only the emptying is skipped.
  if (!pass.totals.interrupted) {
    pass.emptyFinishedEntries();
  }
  return pass.totals;
}

}  // namespace marlowen::bso
