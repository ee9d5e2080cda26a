#pragma once

#include <cstdint>

#include "common/error_number.h"

namespace marlowen::win32 {

// The program's error number for a failed call's GetLastError() value:
// 2 (file not found) -> 53, 32 (sharing violation) -> 70, 112 (disk full) -> 61.
ErrorNumber errorNumberFor(std::uint32_t lastError);

// Throws the RunError for `lastError`, saved by the caller right after the failing call.
[[noreturn]] void throwError(std::uint32_t lastError);

// Throws the RunError for GetLastError() as it stands: only right after the failing call.
[[noreturn]] void throwLastError();

// True for the errors that say a name is not there: no such file, no such folder, and a name
// that cannot exist (a wildcard, or a character the code page could not hold).
bool meansNotThere(std::uint32_t lastError);

}  // namespace marlowen::win32
