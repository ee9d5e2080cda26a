#pragma once

#include <cstddef>
#include <functional>

namespace marlowen::posix {

// Runs work(0) to work(count - 1) on a few threads at once, the calling one among them, and
// returns when all have ended; the first exception thrown is thrown again then. Meant for
// calls that wait on the disk: many flushes at a time cost little more than one.
void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace marlowen::posix
