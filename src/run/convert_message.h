#pragma once

#include <functional>

#include "run/run_state.h"

namespace marlowen {

// The work on one taken message. A new one: its addresses completed from the header, the
// kludge lines and the default zone, the "From: " line, one queue line per attached file (last
// first), the entry noted in the run's pending marks, then `markAsConverted`, then the "-->"
// line; a subject word that cannot make a line (too many path parts, a Ctrl-Z) fails before
// the first line. A converted one: the clean-up with the last attached file.
void convertMessage(RunState& run, const std::function<void()>& markAsConverted);

}  // namespace marlowen
