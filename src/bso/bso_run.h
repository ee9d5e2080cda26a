#pragma once

#include <ostream>

#include "common/system.h"

namespace marlowen::bso {

// Exit statuses of marlowen-bso.
inline constexpr int exitDone = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitUsage = 2;
inline constexpr int exitSomeLeft = 3;

// One whole run of marlowen-bso on `system`, with its arguments; its report goes to `out`,
// what went wrong to `err`. Returns the exit status.
int runBso(System& system, std::ostream& out, std::ostream& err);

}  // namespace marlowen::bso
