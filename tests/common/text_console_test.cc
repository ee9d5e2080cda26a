/*
 * Runs TextConsole over an output that records its bytes, and compares them exactly, with the
 * output playing a terminal or a pipe. The table covers the breaking of rows at 80 columns and
 * runs each case on both kinds of output. The other tests cover what differs between the two, the
 * row count with scrolling at the bottom, and a break request. Where a pipe is tested, the console
 * is destroyed before the bytes are read, since it can hold back a line end until then.
 */
#include "common/text_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace marlowen {
namespace {

// Keeps every byte the console sends, and plays a terminal or a pipe.
class RecordingOutput final : public ConsoleOutput {
 public:
  RecordingOutput(bool terminal, int height = 25) : terminal_(terminal), height_(height) {}

  void put(std::string_view bytes) override { bytes_.append(bytes); }
  bool isTerminal() const override { return terminal_; }
  int screenHeight() const override { return height_; }
  bool breakRequested() const override { return breakRequested_; }

  const std::string& bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }
  // The request stays up: clear() drops the recorded bytes only, so later calls of
  // breakRequested() still say true.
  void pressCtrlC() { breakRequested_ = true; }

 private:
  bool terminal_;
  int height_;
  bool breakRequested_ = false;
  std::string bytes_;
};

std::string repeat(char c, int count) {
  return std::string(static_cast<std::size_t>(count), c);
}

// The search goes on behind the inserted text. With "\n" to "\r\n" it would otherwise find the
// "\n" it has just put in, again and again. An empty `from` would match at each position without
// end, so it must not be empty.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(TextConsole, KeepsToEightyColumns) {
  struct Case {
    const char* name;
    std::function<void(Console&)> steps;
    std::string pipeBytes;  // on a terminal each "\n" is "\r\n"
  };
  // A text of at most 80 characters is kept whole: 41 + 40 makes 81, so the second text moves to
  // the next row. A longer text has to be broken anyway and starts at the cursor: 100 characters
  // from column 11 put 70 on that row and 30 on the next.
  const std::vector<Case> cases = {
      {"a text that fits on the rest of the row stays on it",
       [](Console& c) {
         c.write(repeat('a', 40));
         c.write(repeat('b', 40));
       },
       repeat('a', 40) + repeat('b', 40)},
      {"a text that does not fit on the rest of the row starts on the next",
       [](Console& c) {
         c.write(repeat('a', 41));
         c.write(repeat('b', 40));
       },
       repeat('a', 41) + "\n" + repeat('b', 40)},
      {"a full row of 80 from column 2 starts on the next row",
       [](Console& c) {
         c.write("a");
         c.write(repeat('b', 80));
       },
       "a\n" + repeat('b', 80)},
      {"a text longer than a row starts at the cursor and wraps at column 80",
       [](Console& c) {
         c.write(repeat('a', 10));
         c.write(repeat('b', 100));
       },
       repeat('a', 10) + repeat('b', 70) + "\n" + repeat('b', 30)},
      {"81 from column 2 starts at the cursor",
       [](Console& c) {
         c.write("a");
         c.write(repeat('b', 81));
       },
       "a" + repeat('b', 79) + "\n" + repeat('b', 2)},
      {"a line end after a filled row moves one row only",
       [](Console& c) {
         // Filling column 80 does not yet move to the next row; what follows does. The line end
         // therefore gives one "\n" here, where an early move would have given two.
         c.write(repeat('a', 80));
         c.lineEnd();
         c.write("x");
       },
       repeat('a', 80) + "\nx"},
      {"a line end after two filled rows of one text moves one row only",
       [](Console& c) {
         c.write(repeat('a', 160));
         c.lineEnd();
         c.write("x");
       },
       repeat('a', 80) + "\n" + repeat('a', 80) + "\nx"},
      {"any text after a filled row starts on the next row",
       [](Console& c) {
         c.write(repeat('a', 80));
         c.write("x");
       },
       repeat('a', 80) + "\nx"},
      {"79 spaces leave one column, too few for Finished!",
       [](Console& c) {
         // "Finished!" has 9 characters and 79 + 9 is more than 80, so it moves whole.
         c.write(repeat(' ', 79));
         c.write("Finished!");
       },
       repeat(' ', 79) + "\nFinished!"},
      {"empty lines",
       [](Console& c) {
         c.lineEnd();
         c.write("Scanning *.MSG headers...");
         c.lineEnd();
         c.lineEnd();
         c.write("x");
       },
       "\nScanning *.MSG headers...\n\nx"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Each "\n" in the expected bytes is one move down from row 1. The last case has three, so the
    // cursor ends on row 4, well above the bottom row where counting stops.
    const int rowsMoved =
        static_cast<int>(std::count(testCase.pipeBytes.begin(), testCase.pipeBytes.end(), '\n'));
    RecordingOutput pipe(false);
    {
      TextConsole console(pipe);
      testCase.steps(console);
      EXPECT_EQ(console.cursorRow(), 1 + rowsMoved);
    }
    EXPECT_EQ(pipe.bytes(), testCase.pipeBytes);

    RecordingOutput terminal(true);
    // This console is still alive when its bytes are compared: a terminal gets its line ends at
    // once, with nothing held back.
    TextConsole console(terminal);
    testCase.steps(console);
    EXPECT_EQ(console.cursorRow(), 1 + rowsMoved);
    EXPECT_EQ(terminal.bytes(), replaceAll(testCase.pipeBytes, "\n", "\r\n"));
  }
}

TEST(TextConsole, PipeGetsPlainTextAndACarriageReturnForAMoveBack) {
  RecordingOutput pipe(false);
  {
    TextConsole console(pipe);
    console.hideCursor();
    console.clearScreen();
    console.write("Marlowen");
    console.lineEnd();
    console.moveCursor(5, 10);  // a pipe cannot move there: nothing is written
    console.write("Transient");
    console.lineEnd();
    console.moveCursor(2, 1);  // back to the start of its row: the line end becomes "\r"
    // From column 1 of row 2, 85 characters fill that row and put 5 on row 3, and the line end
    // leads to row 4. The move to row 3 is thus again a move back over one line end.
    console.write(repeat('N', 85));
    console.lineEnd();
    console.moveCursor(3, 1);  // a text of two rows: only the last one's line end
    console.write("Done");
    console.lineEnd();
    console.restoreCursor();
  }
  EXPECT_EQ(pipe.bytes(),
            "Marlowen\nTransient\r" + repeat('N', 80) + "\n" + repeat('N', 5) + "\rDone\n");
  EXPECT_EQ(pipe.bytes().find('\x1b'), std::string::npos);
}

TEST(TextConsole, PipeKeepsTheLastLineEndAtTheEnd) {
  // A line end waits for the next output on a pipe, in case a move back turns it into "\r";
  // when the run ends first it must still come out.
  RecordingOutput pipe(false);
  {
    TextConsole console(pipe);
    console.write("Exiting with ErrorLevel = 1.");
    console.lineEnd();
  }
  EXPECT_EQ(pipe.bytes(), "Exiting with ErrorLevel = 1.\n");
}

TEST(TextConsole, TerminalHidesClearsMovesAndShowsTheCursorOnce) {
  RecordingOutput terminal(true);
  {
    TextConsole console(terminal);
    console.hideCursor();
    console.clearScreen();
    console.write("Marlowen");
    console.lineEnd();
    EXPECT_EQ(console.cursorRow(), 2);
    console.lineEnd();
    console.write("Skipping 1.MSG");
    console.lineEnd();
    console.moveCursor(3, 1);
    // Hiding is sent each time it is asked for, so the expected bytes hold it twice. Showing is
    // sent once, although restoreCursor() is called twice.
    console.hideCursor();
    EXPECT_EQ(console.cursorRow(), 3);
    console.moveCursor(7, 12);
    EXPECT_EQ(console.cursorRow(), 7);
    console.restoreCursor();
    console.restoreCursor();
  }
  EXPECT_EQ(terminal.bytes(),
            "\x1b[?25l\x1b[2J\x1b[HMarlowen\r\n\r\nSkipping 1.MSG\r\n\x1b[3;1H\x1b[?25l"
            "\x1b[7;12H\x1b[?25h");
}

TEST(TextConsole, TerminalCountsRowsUpToTheScreenHeightAndScrollsThere) {
  for (const int height : {25, 40}) {
    SCOPED_TRACE(height);
    RecordingOutput terminal(true, height);
    TextConsole console(terminal);
    console.clearScreen();
    // This gives height - 2 line ends: for 25 rows, 23 of them lead from row 1 to row 24, one
    // above the bottom.
    for (int row = 1; row < height - 1; ++row) {
      console.lineEnd();
    }
    EXPECT_EQ(console.cursorRow(), height - 1);
    // A line one row above the bottom, then a move back to it.
    console.write("Line");
    console.lineEnd();
    console.moveCursor(height - 1, 1);
    EXPECT_EQ(console.cursorRow(), height - 1);
    console.lineEnd();
    EXPECT_EQ(console.cursorRow(), height);
    // On the bottom row the line end scrolls: the line moves up, and the bottom row is a fresh
    // one to move back to.
    terminal.clear();
    console.write("Line");
    console.lineEnd();
    EXPECT_EQ(console.cursorRow(), height);
    console.moveCursor(height, 1);
    EXPECT_EQ(terminal.bytes(), "Line\r\n\x1b[" + std::to_string(height) + ";1H");
    // 100 characters wrap once and a line end follows. Both scroll on the bottom row, so the
    // cursor stays on row 25 of 25 instead of being counted on to 27.
    console.write(repeat('a', 100));
    console.lineEnd();
    EXPECT_EQ(console.cursorRow(), height);
  }
}

TEST(TextConsole, BreakRequestStopsTheNextWriteAndStillShowsTheCursor) {
  for (const bool isTerminal : {true, false}) {
    for (const bool byLineEnd : {true, false}) {
      SCOPED_TRACE(std::string(isTerminal ? "terminal" : "pipe") +
                   (byLineEnd ? ", line end" : ", write"));
      RecordingOutput output(isTerminal);
      TextConsole console(output);
      console.hideCursor();
      console.write("Skipping 1.MSG");
      // Dropping the earlier bytes first means that whatever is recorded from here on was sent
      // after the break.
      output.clear();
      output.pressCtrlC();
      if (byLineEnd) {
        EXPECT_THROW(console.lineEnd(), BreakRequest);
      } else {
        EXPECT_THROW(console.write("Skipping 2.MSG"), BreakRequest);
      }
      EXPECT_EQ(output.bytes(), "");
      // The request is still up here, so restoreCursor() must not throw on it; otherwise the
      // terminal would be left with its cursor hidden.
      console.restoreCursor();
      EXPECT_EQ(output.bytes(), isTerminal ? "\x1b[?25h" : "");
    }
  }
}

}  // namespace
}  // namespace marlowen
