#include <iostream>

#include "bso/bso_run.h"
#include "common/system.h"

int main(int argc, char** argv) {
  const auto system = marlowen::makeSystem(argc, argv);
  // A service manager stops the program with SIGTERM: like Ctrl-C, it ends the run between two
  // nodes, so that no busy flag is left to hold a node until it is taken for stale.
  system->takeStopRequestsAsBreak();
  return marlowen::bso::runBso(*system, std::cout, std::cerr);
}
