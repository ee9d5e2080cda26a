#pragma once

#include "common/system.h"

namespace marlowen::posix {

// Whether a process the program descends from holds the flock of `folder`: a caller that runs
// the program under the folder's lock without handing its descriptor down (`flock -o FOLDER
// marlowen`, a script that closed it). Waiting for that lock would be waiting for ever. Asked of
// Linux through /proc/locks and /proc/PID/stat; where those are not to be read, the answer is
// no.
bool ancestorHoldsLock(const FolderIdentity& folder);

}  // namespace marlowen::posix
