#pragma once

#include "common/error_number.h"

namespace marlowen::posix {

// The program's error number for a failed system call's errno.
ErrorNumber errorNumberFor(int errnoValue);

// Throws the RunError for errno as it stands.
[[noreturn]] void throwLastError();

}  // namespace marlowen::posix
