#include "common/posix/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace marlowen::posix {
namespace {

// Measured on ext4 with fdatasync for 1,000 appended files: one after the other 160-170 ms, 4
// at a time 100-110 ms, 8 at a time 70-80 ms, 16 at a time 48-53 ms, 32 at a time 35-43 ms;
// for 1,000 new entries at the end of a conversion 64 at a time did best (128 no better).
constexpr std::size_t threadLimit = 64;

}  // namespace

void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto worker = [&] {
    for (std::size_t index = next++; index < count; index = next++) {
      try {
        work(index);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) {
          failure = std::current_exception();
        }
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t helperCount = std::min(count, threadLimit) - std::min<std::size_t>(count, 1);
  try {
    for (std::size_t helper = 0; helper < helperCount; ++helper) {
      helpers.emplace_back(worker);
    }
  } catch (const std::system_error&) {
    // No more threads to be had: those started and this one do the work.
  }
  worker();
  for (std::thread& helper : helpers) {
    helper.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace marlowen::posix
