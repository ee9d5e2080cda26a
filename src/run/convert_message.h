#pragma once

#include <functional>

#include "run/run_state.h"

namespace marlowen {

// An address from the parts its kludge lines gave: a part not given is the default zone, the
// header's net or node, or point 0; a part given is read with textToNumber (error 6 outside
// 16 bits).
NetAddress completeAddress(const AddressPartTexts& texts, std::int16_t defaultZone,
                           std::int16_t headerNet, std::int16_t headerNode);

// The work on one taken message. A new one: its addresses completed from the header, the
// kludge lines and the default zone, the "From: " line, one queue line per attached file (last
// first), the entry noted in the run's pending marks, then `markAsConverted`, then the "-->"
// line; a subject word that cannot make a line (too many path parts, a Ctrl-Z) fails before
// the first line. A converted one: the clean-up with the last attached file.
void convertMessage(RunState& run, const std::function<void()>& markAsConverted);

}  // namespace marlowen
