#pragma once

#include "common/system.h"

namespace marlowen {

// One whole run on `system`: start-up, the scan, and the end; returns the exit status.
int runMarlowen(System& system);

}  // namespace marlowen
