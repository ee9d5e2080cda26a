/*
 * Runs the program on the platform's System; its result is the exit status.
 */
#include "common/system.h"
#include "run/marlowen.h"

int main(int argc, char** argv) {
  const auto system = marlowen::makeSystem(argc, argv);
  return marlowen::runMarlowen(*system);
}
