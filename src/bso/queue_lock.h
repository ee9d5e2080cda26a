#pragma once

#include <memory>
#include <string_view>

#include "common/system.h"

namespace marlowen::bso {

// Takes the queue folder's lock exactly as marlowen takes it (the same flock on the folder, the
// same mutex on Windows), waiting while a run of marlowen or of this program holds it, so that
// no run appends to an entry while this one reads or empties it. Held until the object ends;
// nothing when the folder cannot be opened (the run then fails where it reads the folder).
std::unique_ptr<FolderLock> lockQueueFolder(System& system, std::string_view queueFolderPath);

}  // namespace marlowen::bso
