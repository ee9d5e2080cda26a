/*
 * Takes the folder's lock, if there is one, and hands its ownership to the caller.
 */
#include "bso/queue_lock.h"

namespace marlowen::bso {

std::unique_ptr<FolderLock> lockQueueFolder(System& system, std::string_view queueFolderPath) {
  std::unique_ptr<FolderLock> lock = system.folderLock(queueFolderPath);
  if (lock) {
    lock->take(true);
  }
  return lock;
}

}  // namespace marlowen::bso
