#pragma once

#include <cstddef>
#include <functional>

namespace marlowen::posix {

// Runs work(0) to work(count - 1) on up to `threadLimit` threads (64 at most), the calling one
// among them, and returns when all have ended; then the exception of the lowest index that threw
// is thrown again. Meant for calls that wait on the disk: it serves many at a time in little more
// than one's time.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work,
                 std::size_t threadLimit = 64);

}  // namespace marlowen::posix
