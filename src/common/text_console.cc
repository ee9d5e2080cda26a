#include "common/text_console.h"

#include <algorithm>
#include <string>

namespace marlowen {

TextConsole::TextConsole(ConsoleOutput& output)
    : output_(output), terminal_(output.isTerminal()), height_(output.screenHeight()) {}

TextConsole::~TextConsole() {
  restoreCursor();
}

void TextConsole::checkBreak() const {
  if (output_.breakRequested()) {
    throw BreakRequest{};
  }
}

void TextConsole::clearScreen() {
  if (terminal_) {
    output_.clearScreen();
  }
  row_ = 1;
  column_ = 1;
}

void TextConsole::hideCursor() {
  if (terminal_) {
    output_.showCursor(false);
  }
  cursorHidden_ = true;
}

void TextConsole::restoreCursor() {
  emitPendingLineEnd();
  if (terminal_ && cursorHidden_) {
    output_.showCursor(true);
  }
  cursorHidden_ = false;
}

void TextConsole::moveCursor(int row, int column) {
  if (terminal_) {
    row_ = std::clamp(row, 1, height_);
    column_ = std::clamp(column, 1, width);
    output_.moveCursor(row_, column_);
    return;
  }
  // A pipe cannot move up; the one move the program makes, back to the start of the line just
  // ended, becomes a carriage return in place of that line end. A line that took more than one
  // row can only have its last row overwritten.
  if (column == 1 && lineEndPending_ && row <= rowBeforeLineEnd_) {
    lineEndPending_ = false;
    output_.put("\r");
    row_ = rowBeforeLineEnd_;
    column_ = 1;
  }
}

void TextConsole::emitPendingLineEnd() {
  if (lineEndPending_) {
    lineEndPending_ = false;
    output_.put("\n");
  }
}

void TextConsole::breakRow() {
  if (terminal_) {
    output_.put("\r\n");
    row_ = std::min(row_ + 1, height_);
  } else {
    emitPendingLineEnd();
    rowBeforeLineEnd_ = row_;
    lineEndPending_ = true;
    ++row_;
  }
  column_ = 1;
}

void TextConsole::write(std::string_view text) {
  checkBreak();
  const auto length = static_cast<int>(text.size());
  if (length <= width && length > width + 1 - column_) {
    breakRow();
  }
  while (!text.empty()) {
    if (column_ > width) {
      breakRow();
    }
    emitPendingLineEnd();
    const auto room = static_cast<std::size_t>(width + 1 - column_);
    const std::string_view piece = text.substr(0, room);
    output_.put(piece);
    column_ += static_cast<int>(piece.size());
    text.remove_prefix(piece.size());
  }
}

void TextConsole::lineEnd() {
  checkBreak();
  breakRow();
}

}  // namespace marlowen
