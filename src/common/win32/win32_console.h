#pragma once

#include <string>

#include "common/text_console.h"

namespace marlowen::win32 {

// Standard output as the console: a real console through the console API (no escape
// sequences), or a pipe or file whose lines end in CR LF. Ctrl-C and Ctrl-Break become the break
// request; when the console window is closed, or the program crashes, the cursor is shown again
// as it was at start.
class StandardOutput final : public ConsoleOutput {
 public:
  StandardOutput();
  ~StandardOutput() override;
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // False when the break request could not be set up; the run must then not start.
  bool breakHandlerInstalled() const { return breakHandlerInstalled_; }

  void put(std::string_view bytes) override;
  bool isTerminal() const override { return console_; }
  int screenHeight() const override { return height_; }
  bool breakRequested() const override;

  void clearScreen() override;
  void showCursor(bool shown) override;
  void moveCursor(int row, int column) override;

 private:
  void putOnConsole(std::string_view bytes);
  void flush();

  void* handle_;
  bool console_ = false;
  int height_ = 25;
  bool breakHandlerInstalled_ = false;
  // The last text written ended at the right edge of the console's buffer.
  bool textReachedEdge_ = false;
  std::string buffer_;
};

}  // namespace marlowen::win32
