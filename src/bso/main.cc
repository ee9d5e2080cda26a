#include <iostream>

#include "bso/bso_run.h"
#include "common/system.h"

int main(int argc, char** argv) {
  const auto system = marlowen::makeSystem(argc, argv);
  return marlowen::bso::runBso(*system, std::cout, std::cerr);
}
