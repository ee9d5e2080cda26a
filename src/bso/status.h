#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "bso/pass_state.h"

namespace marlowen::bso {

// The status table: per destination the lines waiting (not yet handed over), handed over (the
// flow file holds them), sent (the flow file holds them no more; their entry waits for its
// other lines), and since when the oldest line not yet sent has waited; then the lines left
// out. `now` in seconds since 1970.
void printStatus(const std::vector<EntryWork>& entries, std::int64_t now, std::ostream& out);

// "2027-01-02 10:00 UTC" for seconds since 1970.
std::string formatTime(std::int64_t seconds);

}  // namespace marlowen::bso
