#include "support/held_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace marlowen::testing {

struct HeldFolder::Holder {
  pid_t pid = -1;
  int releaseEnd = -1;  // closed to let the holder go
};

HeldFolder::HeldFolder(const std::filesystem::path& folder) : holder_(std::make_unique<Holder>()) {
  int ready[2] = {-1, -1};
  int letGo[2] = {-1, -1};
  if (::pipe(ready) != 0 || ::pipe(letGo) != 0) {
    throw std::runtime_error("no pipe for the lock holder");
  }
  // Closed on exec: a program started meanwhile must not keep the holder from seeing its end.
  for (const int end : {ready[0], ready[1], letGo[0], letGo[1]}) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // Only calls that are safe after a fork of a process with threads.
    ::close(ready[0]);
    ::close(letGo[1]);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const char taken = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
    static_cast<void>(::write(ready[1], &taken, 1));
    char ignored = 0;
    while (::read(letGo[0], &ignored, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(letGo[0]);
  holder_->pid = child;
  holder_->releaseEnd = letGo[1];
  char taken = 0;
  const bool answered = child > 0 && ::read(ready[0], &taken, 1) == 1;
  ::close(ready[0]);
  if (!answered || taken != 1) {
    release();
    throw std::runtime_error("cannot lock " + folder.string());
  }
}

HeldFolder::~HeldFolder() {
  release();
}

void HeldFolder::release() {
  if (holder_->releaseEnd >= 0) {
    ::close(holder_->releaseEnd);
    holder_->releaseEnd = -1;
  }
  if (holder_->pid > 0) {
    int status = 0;
    ::waitpid(holder_->pid, &status, 0);
    holder_->pid = -1;
  }
}

}  // namespace marlowen::testing
