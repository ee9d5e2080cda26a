#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/mail_invariants.h"

namespace marlowen::testing {

// A property of the run that must hold: when it does not, names it and aborts, which the fuzzer
// reports with the input that broke it.
inline void require(bool holds, const char* what) {
  if (!holds) {
    static_cast<void>(std::fprintf(stderr, "broken: %s\n", what));
    std::abort();
  }
}

// The mail invariants between the trees before and after a run, each broken one named.
inline void requireMailInvariants(const MailLayout& layout, const FileTree& before,
                                  const FileTree& after, bool runEnded) {
  const std::vector<std::string> faults = mailInvariantFaults(layout, before, after, runEnded);
  for (const std::string& fault : faults) {
    static_cast<void>(std::fprintf(stderr, "%s\n", fault.c_str()));
  }
  require(faults.empty(), "the mail invariants hold");
}

}  // namespace marlowen::testing
