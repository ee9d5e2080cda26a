#include "bso/queue_lock.h"

namespace marlowen::bso {

std::unique_ptr<FolderLock> lockQueueFolder(System& system, std::string_view queueFolderPath) {
  std::unique_ptr<FolderLock> lock = system.folderLock(queueFolderPath);
  if (lock && lock->take(true) == LockOutcome::unavailable) {
    lock.reset();  // No lock on this file system: the run goes on without, as marlowen does.
  }
  return lock;
}

}  // namespace marlowen::bso
