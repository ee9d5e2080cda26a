#include "support/held_folder.h"

#include <stdexcept>

#include "common/system.h"
#include "support/temp_folder.h"

namespace marlowen::testing {

// The mutex is held by this thread: the program, another process, waits for it as for a run.
struct HeldFolder::Holder {
  std::unique_ptr<FolderLock> lock;
};

namespace {

System& testSystem() {
  static char programName[] = "marlowen";
  static char* arguments[] = {programName, nullptr};
  static const std::unique_ptr<System> system = makeSystem(1, arguments);
  return *system;
}

}  // namespace

HeldFolder::HeldFolder(const std::filesystem::path& folder) : holder_(std::make_unique<Holder>()) {
  holder_->lock = testSystem().folderLock(dosPath(folder));
  if (!holder_->lock || holder_->lock->take(false) != LockOutcome::taken) {
    throw std::runtime_error("cannot lock " + folder.string());
  }
}

HeldFolder::~HeldFolder() = default;

void HeldFolder::release() {
  holder_->lock.reset();
}

}  // namespace marlowen::testing
