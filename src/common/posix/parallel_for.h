#pragma once

#include <cstddef>
#include <functional>

namespace marlowen::posix {

// Runs work(0) to work(count - 1) on up to 64 threads, the calling one among them, and returns
// when all have ended; the first exception thrown is thrown again then. Meant for calls that
// wait on the disk: a disk serves many flushes at a time in little more than the time of one.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace marlowen::posix
