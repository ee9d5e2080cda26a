#pragma once

#include <ostream>
#include <vector>

#include "bso/options.h"
#include "bso/pass_state.h"
#include "common/system.h"
#include "run/settings.h"

namespace marlowen::bso {

enum class PassMode {
  handOver,  // the sent check, then the hand-over
  sentOnly,  // the sent check alone
  status,    // look only: nothing is created, written or deleted
};

struct PassTotals {
  int handed = 0;
  int sent = 0;
  int emptied = 0;
  int waiting = 0;
  int setAside = 0;
  bool someLeft = false;  // a node or an entry could not be read or written
  bool interrupted = false;
};

// One pass over the queue folder, which the caller has locked, with the mail folder the working
// directory: each entry and its record read once, each node visited once under its busy flag
// (each of its flow files read once and written at most once), then the records extended and
// the entries whose lines are all sent emptied. Lines go to `out`, failures to `err`.
// `entries` receives what the pass saw, for the status.
PassTotals runPass(System& system, const BsoOptions& options, const RunSettings& settings,
                   PassMode mode, std::ostream& out, std::ostream& err,
                   std::vector<EntryWork>& entries);

}  // namespace marlowen::bso
