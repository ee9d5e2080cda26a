#include "common/posix/posix_console.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/posix/beyond_posix.h"

namespace marlowen::posix {
namespace {

volatile std::sig_atomic_t breakFlag = 0;
volatile std::sig_atomic_t cursorMayBeHidden = 0;

constexpr std::array fatalSignals = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL, SIGABRT,
                                     SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void noteBreak(int /*signal*/) {
  breakFlag = 1;
}

// Only async-signal-safe calls: show the cursor, then die of the same signal.
extern "C" void showCursorAndDie(int signalNumber) {
  if (cursorMayBeHidden != 0) {
    static const char showCursor[] = "\x1b[?25h";
    [[maybe_unused]] const ssize_t ignored =
        ::write(STDOUT_FILENO, showCursor, sizeof showCursor - 1);
  }
  // Should the default action not come back, end as that signal would have ended the process.
  if (std::signal(signalNumber, SIG_DFL) == SIG_ERR || std::raise(signalNumber) != 0) {
    ::_exit(128 + signalNumber);
  }
}

// Sets the handler of the signal; returns the errno of a call that failed, or 0.
int install(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = 0;
  if (sigemptyset(&action.sa_mask) != 0) {
    return errno;
  }
  if (::sigaction(signalNumber, &action, nullptr) != 0) {
    return errno;
  }
  return 0;
}

int terminalHeight() {
  const int rows = terminalRows(STDOUT_FILENO);
  return rows > 0 ? rows : 25;
}

}  // namespace

StandardOutput::StandardOutput()
    : terminal_(::isatty(STDOUT_FILENO) == 1), height_(terminal_ ? terminalHeight() : 25) {
  breakFlag = 0;
  noteSetUpError(install(SIGINT, noteBreak));
  if (terminal_) {
    cursorMayBeHidden = 1;
    for (const int signalNumber : fatalSignals) {
      noteSetUpError(install(signalNumber, showCursorAndDie));
    }
  } else {
    // A closed pipe is no reason to die half-way through a message: the write fails instead.
    noteSetUpError(install(SIGPIPE, SIG_IGN));
  }
}

void StandardOutput::takeStopSignalsAsBreak() {
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    noteSetUpError(install(signalNumber, noteBreak));
  }
}

void StandardOutput::noteSetUpError(int error) {
  if (setUpError_ == 0) {
    setUpError_ = error;
  }
}

StandardOutput::~StandardOutput() {
  flush();
  cursorMayBeHidden = 0;
}

bool StandardOutput::breakRequested() const {
  return breakFlag != 0;
}

void StandardOutput::put(std::string_view bytes) {
  buffer_.append(bytes);
  // A terminal shows each piece as it comes; a log is written in blocks.
  if (terminal_ || buffer_.size() >= 16384) {
    flush();
  }
}

void StandardOutput::flush() {
  std::size_t written = 0;
  while (written < buffer_.size()) {
    const ssize_t result =
        ::write(STDOUT_FILENO, buffer_.data() + written, buffer_.size() - written);
    const int error = result < 0 ? errno : 0;
    if (error == EINTR) {
      continue;
    }
    if (result <= 0) {
      break;  // Nowhere to show it; the run itself goes on.
    }
    written += static_cast<std::size_t>(result);
  }
  buffer_.clear();
}

}  // namespace marlowen::posix
