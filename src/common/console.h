#pragma once

#include <string_view>

namespace marlowen {

// The console as the program sees it: 80 columns, rows counted from 1, a cursor it moves
// itself. Every write and line end first looks at the break request (Ctrl-C) and, when one
// has come, throws BreakRequest instead of writing.
class Console {
 public:
  static constexpr int width = 80;

  virtual ~Console() = default;

  virtual void clearScreen() = 0;
  virtual void hideCursor() = 0;
  // Shows the cursor again as it was at start; safe to call more than once.
  virtual void restoreCursor() = 0;
  virtual int cursorRow() const = 0;
  virtual void moveCursor(int row, int column) = 0;
  // A text that does not fit on the rest of the row but fits on a row starts on the next row;
  // a longer one starts at the cursor and wraps at column 80.
  virtual void write(std::string_view text) = 0;
  virtual void lineEnd() = 0;
};

// Thrown by a console write after Ctrl-C: the run ends with its exit status unchanged.
struct BreakRequest {};

}  // namespace marlowen
