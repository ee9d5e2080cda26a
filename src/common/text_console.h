#pragma once

#include <string>
#include <string_view>

#include "common/console.h"

namespace marlowen {

// Where a TextConsole sends its bytes, and what it is: a terminal or a pipe or file.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  virtual void put(std::string_view bytes) = 0;
  virtual bool isTerminal() const = 0;
  // Rows of the terminal; 25 when unknown.
  virtual int screenHeight() const = 0;
  // True once Ctrl-C has been pressed.
  virtual bool breakRequested() const = 0;

  // The terminal's own controls, used only when isTerminal(). These speak VT100 through put(); a
  // console driven through calls of its own overrides them.
  // Clears the screen and puts the cursor at the top left corner.
  virtual void clearScreen() { put("\x1b[2J\x1b[H"); }
  // Hides the cursor, or shows it again as it was at start.
  virtual void showCursor(bool shown) { put(shown ? "\x1b[?25h" : "\x1b[?25l"); }
  // Row and column from 1, on the screen the program cleared.
  virtual void moveCursor(int row, int column) {
    put("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  }
};

// The 80-column console model over a byte stream. On a terminal it speaks VT100 and keeps its
// own cursor (it cleared the screen, so it knows the row). On a pipe or file it writes no escape
// sequence: a line end that is followed by a move back to the start of its row, as after a
// transient line, comes out as "\r", so the next text overwrites it when the log is shown.
class TextConsole final : public Console {
 public:
  explicit TextConsole(ConsoleOutput& output);
  ~TextConsole() override;

  void clearScreen() override;
  void hideCursor() override;
  void restoreCursor() override;
  int cursorRow() const override { return row_; }
  void moveCursor(int row, int column) override;
  void write(std::string_view text) override;
  void lineEnd() override;

 private:
  void checkBreak() const;
  void emitPendingLineEnd();
  void breakRow();

  ConsoleOutput& output_;
  bool terminal_;
  int height_;
  int row_ = 1;
  int column_ = 1;  // 81 after a text that filled the row
  bool cursorHidden_ = false;
  // Pipe only: the line end not yet written, and the row it was given on.
  bool lineEndPending_ = false;
  int rowBeforeLineEnd_ = 1;
};

}  // namespace marlowen
