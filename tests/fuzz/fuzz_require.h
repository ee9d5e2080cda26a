#pragma once

#include <cstdio>
#include <cstdlib>

namespace marlowen::testing {

// A property of the run that must hold: when it does not, names it and aborts, which the fuzzer
// reports with the input that broke it.
inline void require(bool holds, const char* what) {
  if (!holds) {
    static_cast<void>(std::fprintf(stderr, "broken: %s\n", what));
    std::abort();
  }
}

}  // namespace marlowen::testing
