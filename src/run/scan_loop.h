#pragma once

#include <string_view>

#include "run/run_state.h"

namespace marlowen {

// True when the message is taken: the filter (upper-cased) occurs in the upper-cased sender
// field before its first NUL. An empty filter takes every file of at least one byte.
bool senderMatches(std::string_view fromField, std::string_view senderFilter);

// Works through the *.MSG files of the working directory: skips those from other senders and
// the ones that did not start on this system, converts or cleans up the rest, then "Finished!".
void scanMessages(RunState& run);

}  // namespace marlowen
