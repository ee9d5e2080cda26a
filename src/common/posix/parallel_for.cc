#include "common/posix/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace marlowen::posix {
namespace {

// More threads than this brought no more (bench/README.md).
constexpr std::size_t mostThreads = 64;

}  // namespace

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work,
                 std::size_t threadLimit) {
  std::atomic<std::size_t> next{0};
  // Each index's own slot: no lock, and the failure thrown is that of the lowest index.
  std::vector<std::exception_ptr> failures(count);
  const auto worker = [&] {
    for (std::size_t index = next++; index < count; index = next++) {
      try {
        work(index);
      } catch (...) {
        failures[index] = std::current_exception();
      }
    }
  };
  const std::size_t threads = std::clamp<std::size_t>(threadLimit, 1, mostThreads);
  const std::size_t helperCount = std::min(count, threads) - std::min<std::size_t>(count, 1);
  // Room for every helper before the first starts: a failing emplace_back cannot then leave a
  // running thread unjoined.
  std::vector<std::thread> helpers;
  helpers.reserve(helperCount);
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
  for (const std::exception_ptr& failure : failures) {
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
}

}  // namespace marlowen::posix
