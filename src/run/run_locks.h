#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "common/system.h"

namespace marlowen {

// The folder locks that make runs on the same mail or queue folder take turns: the mail folder
// is held from before the listing, the queue folder from the run's first use of it, both until
// the process ends. A folder named twice is locked once.
//
// Two runs never wait for each other forever: a run only waits for a lock that comes, in the
// order of folder identities, after every lock it holds. A queue folder that comes before the
// held mail folder and is busy is waited for with the mail folder let go, and the mail folder is
// then taken again, now in order.
class RunLocks {
 public:
  explicit RunLocks(System& system) : system_(system) {}

  // Locks the working directory, the mail folder, waiting while another run holds it.
  void lockMailFolder();
  // On the run's first call, locks the queue folder at `folderPath`; later calls do nothing.
  // Returns true when the mail folder had to be let go meanwhile: another run may have worked
  // in it since the listing. `beforeLettingGo` runs just before that happens.
  bool lockQueueFolder(std::string_view folderPath, const std::function<void()>& beforeLettingGo);

 private:
  System& system_;
  std::unique_ptr<FolderLock> mail_;
  std::unique_ptr<FolderLock> queue_;
  bool queueLockTried_ = false;
};

}  // namespace marlowen
