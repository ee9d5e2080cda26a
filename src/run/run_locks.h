#pragma once

#include <memory>
#include <string_view>

#include "common/system.h"

namespace marlowen {

// What locking the queue folder did to the mail folder's lock.
enum class QueueLockOutcome {
  mailFolderKept,
  // Let go while the run waited: another run may have worked in the mail folder since the
  // listing.
  mailFolderLetGo,
};

// The folder locks that make runs on the same mail or queue folder take turns: the mail folder
// is held from before the listing, the queue folder from the run's first use of it, both until
// the process ends. A folder named twice is locked once; a folder whose file system offers no
// lock is used without one.
//
// Two runs cannot wait for each other for ever: a run waits only for a lock that comes after
// every lock it holds in the order of folder identities, so no two runs each wait for a lock
// the other holds. A queue folder that comes before the held mail folder and is busy is waited
// for with the mail folder let go, which is then taken again, now in order.
class RunLocks {
 public:
  explicit RunLocks(System& system) : system_(system) {}

  // Locks the working directory, the mail folder, waiting while another run holds it.
  void lockMailFolder();
  // Whether lockQueueFolder has been called.
  bool queueFolderTried() const { return queueLockTried_; }
  // On the run's first call, locks the queue folder at `folderPath`; later calls do nothing.
  [[nodiscard]] QueueLockOutcome lockQueueFolder(std::string_view folderPath);

 private:
  System& system_;
  std::unique_ptr<FolderLock> mail_;
  std::unique_ptr<FolderLock> queue_;
  bool queueLockTried_ = false;
};

}  // namespace marlowen
