#include "run/run_locks.h"

namespace marlowen {

void RunLocks::lockMailFolder() {
  mail_ = system_.folderLock(".");
  if (mail_) {
    mail_->take(true);
  }
}

bool RunLocks::lockQueueFolder(std::string_view folderPath,
                               const std::function<void()>& beforeLettingGo) {
  if (queueLockTried_) {
    return false;
  }
  queueLockTried_ = true;
  queue_ = system_.folderLock(folderPath);
  if (!queue_) {
    return false;  // A missing queue folder: the run fails where it uses it.
  }
  if (!mail_ || mail_->identity() < queue_->identity()) {
    queue_->take(true);
    return false;
  }
  if (mail_->identity() == queue_->identity()) {
    queue_.reset();  // Held already, as the mail folder.
    return false;
  }
  if (queue_->take(false)) {
    return false;
  }
  // The run holding the queue folder may be waiting for this mail folder: wait with it let go.
  beforeLettingGo();
  mail_->release();
  queue_->take(true);
  mail_->take(true);
  return true;
}

}  // namespace marlowen
