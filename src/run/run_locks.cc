#include "run/run_locks.h"

namespace marlowen {

void RunLocks::lockMailFolder() {
  mail_ = system_.folderLock(".");
  if (mail_ && mail_->take(true) == LockOutcome::unavailable) {
    mail_.reset();  // No lock on this file system: the run goes on without.
  }
}

QueueLockOutcome RunLocks::lockQueueFolder(std::string_view folderPath) {
  if (queueLockTried_) {
    return QueueLockOutcome::mailFolderKept;
  }
  queueLockTried_ = true;
  queue_ = system_.folderLock(folderPath);
  if (!queue_) {
    return QueueLockOutcome::mailFolderKept;  // A missing queue folder: the run fails where it uses
                                              // it.
  }
  if (mail_ && mail_->identity() == queue_->identity()) {
    queue_.reset();  // Held already, as the mail folder.
    return QueueLockOutcome::mailFolderKept;
  }
  // With `wait` false the lock is taken or found busy at once; unavailable goes on without.
  const bool inOrder = !mail_ || mail_->identity() < queue_->identity();
  if (queue_->take(inOrder) != LockOutcome::busy) {
    return QueueLockOutcome::mailFolderKept;
  }
  // The run holding the queue folder may be waiting for this mail folder: wait with it let go.
  mail_->release();
  static_cast<void>(queue_->take(true));
  static_cast<void>(mail_->take(true));
  return QueueLockOutcome::mailFolderLetGo;
}

}  // namespace marlowen
