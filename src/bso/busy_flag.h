#pragma once

#include <chrono>
#include <string>

#include "common/system.h"

namespace marlowen::bso {

// A node's busy flag (".bsy"), which every program that changes the node's files creates
// exclusively first and deletes when done: held from take() until release() or the end of
// the object, however the run leaves.
class BusyFlag {
 public:
  enum class Outcome { taken, takenFromStale, busy };

  BusyFlag(System& system, std::string path) : system_(system), path_(std::move(path)) {}
  ~BusyFlag();
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  // Creates the flag; a flag of another program leaves the node busy, unless it is older than
  // `staleAge`: then it was left by a program that died, and is replaced. A missing folder is
  // error 76.
  Outcome take(std::chrono::seconds staleAge);
  // Deletes the flag; a failure is thrown (the flag then stays, and ages into a stale one).
  void release();

 private:
  System& system_;
  std::string path_;
  bool held_ = false;
};

}  // namespace marlowen::bso
