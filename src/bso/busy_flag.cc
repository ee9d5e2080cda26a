#include "bso/busy_flag.h"

namespace marlowen::bso {

BusyFlag::~BusyFlag() {
  if (held_) {
    try {
      release();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw
      // Unwinding from another failure, which is the one to report; the flag stays and ages
      // into a stale one.
    }
  }
}

BusyFlag::Outcome BusyFlag::take(std::chrono::seconds staleAge) {
  if (system_.createExclusive(path_) == CreateOutcome::created) {
    held_ = true;
    return Outcome::taken;
  }
  const auto changed = system_.modifiedTime(path_);
  // Gone since (its holder has finished), or old enough to be a dead program's.
  if (changed && system_.wallClock() - *changed < staleAge) {
    return Outcome::busy;
  }
  if (changed) {
    static_cast<void>(system_.deleteFile(path_, NameCase::exact));
  }
  if (system_.createExclusive(path_) == CreateOutcome::created) {
    held_ = true;
    return changed ? Outcome::takenFromStale : Outcome::taken;
  }
  return Outcome::busy;
}

void BusyFlag::release() {
  held_ = false;
  static_cast<void>(system_.deleteFile(path_, NameCase::exact));
}

}  // namespace marlowen::bso
