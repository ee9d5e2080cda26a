#include "common/win32/win32_console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace marlowen::win32 {
namespace {

std::atomic<bool> breakFlag{false};
// The console and its cursor as they were at start, for the handlers below, which run on other
// threads than the program's.
std::atomic<HANDLE> consoleForRestore{nullptr};
CONSOLE_CURSOR_INFO cursorAtStart{};

void restoreCursorAtStart() {
  const HANDLE console = consoleForRestore.load();
  if (console != nullptr) {
    static_cast<void>(SetConsoleCursorInfo(console, &cursorAtStart));
  }
}

BOOL WINAPI noteBreak(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      breakFlag = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends as soon as this handler returns: ask the run to end at its next
      // console write, which leaves no file half-written, show the cursor again, and wait here
      // for the run to end the process (the system ends it after a few seconds anyway).
      breakFlag = true;
      restoreCursorAtStart();
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

LONG WINAPI restoreCursorOnCrash(EXCEPTION_POINTERS* /*exception*/) {
  restoreCursorAtStart();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

StandardOutput::StandardOutput() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  breakFlag = false;
  if (handle_ == INVALID_HANDLE_VALUE) {
    handle_ = nullptr;  // Nowhere to show anything; the run itself goes on.
  }
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  console_ = handle_ != nullptr && GetConsoleMode(handle_, &mode) != 0 &&
             GetConsoleScreenBufferInfo(handle_, &screen) != 0 &&
             GetConsoleCursorInfo(handle_, &cursorAtStart) != 0;
  if (console_) {
    height_ = std::max(1, screen.srWindow.Bottom - screen.srWindow.Top + 1);
    consoleForRestore = handle_;
    // Only a hint for a crash: the run restores the cursor itself on every other way out.
    static_cast<void>(SetUnhandledExceptionFilter(restoreCursorOnCrash));
  }
  breakHandlerInstalled_ = SetConsoleCtrlHandler(noteBreak, TRUE) != 0;
}

StandardOutput::~StandardOutput() {
  flush();
  consoleForRestore = nullptr;
  if (breakHandlerInstalled_) {
    static_cast<void>(SetConsoleCtrlHandler(noteBreak, FALSE));
  }
}

bool StandardOutput::breakRequested() const {
  return breakFlag;
}

void StandardOutput::put(std::string_view bytes) {
  if (console_) {
    putOnConsole(bytes);
    return;
  }
  // On a pipe or in a file, Windows programs end their lines with CR LF.
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t lineEnd = bytes.find('\n', start);
    buffer_.append(bytes.substr(start, lineEnd - start));
    if (lineEnd == std::string_view::npos) {
      break;
    }
    buffer_.append("\r\n");
    start = lineEnd + 1;
  }
  if (buffer_.size() >= 16384) {
    flush();
  }
}

void StandardOutput::putOnConsole(std::string_view bytes) {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(handle_, &screen) == 0) {
    return;  // Nowhere to show it; the run itself goes on.
  }
  if (bytes == "\r\n" && textReachedEdge_ && screen.dwCursorPosition.X == 0) {
    // A console that moves on to the next row as soon as its last column is written has made
    // this line end already.
    textReachedEdge_ = false;
    return;
  }
  textReachedEdge_ = bytes != "\r\n" &&
                     screen.dwCursorPosition.X + static_cast<int>(bytes.size()) >= screen.dwSize.X;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 16384));
    if (WriteConsoleA(handle_, bytes.data(), piece, &written, nullptr) == 0 || written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

void StandardOutput::flush() {
  std::string_view rest = buffer_;
  while (handle_ != nullptr && !rest.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 65536));
    if (WriteFile(handle_, rest.data(), piece, &written, nullptr) == 0 || written == 0) {
      break;  // Nowhere to show it; the run itself goes on.
    }
    rest.remove_prefix(written);
  }
  buffer_.clear();
}

void StandardOutput::clearScreen() {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(handle_, &screen) == 0) {
    return;
  }
  const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  if (FillConsoleOutputCharacterA(handle_, ' ', cells, home, &done) == 0 ||
      FillConsoleOutputAttribute(handle_, screen.wAttributes, cells, home, &done) == 0) {
    return;
  }
  static_cast<void>(SetConsoleCursorPosition(handle_, home));
  textReachedEdge_ = false;
}

void StandardOutput::showCursor(bool shown) {
  CONSOLE_CURSOR_INFO cursor = cursorAtStart;
  if (!shown) {
    cursor.bVisible = FALSE;
  }
  static_cast<void>(SetConsoleCursorInfo(handle_, &cursor));
}

void StandardOutput::moveCursor(int row, int column) {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(handle_, &screen) == 0) {
    return;
  }
  // The rows the program counts are those of the window, which follows the cursor down the
  // console's buffer as lines scroll.
  const COORD position{static_cast<SHORT>(column - 1),
                       static_cast<SHORT>(screen.srWindow.Top + row - 1)};
  static_cast<void>(SetConsoleCursorPosition(handle_, position));
  textReachedEdge_ = false;
}

}  // namespace marlowen::win32
