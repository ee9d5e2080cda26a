/*
 * Checks how the bytes of a queue entry are split into lines, each with its byte offset and a
 * verdict: a usable queue line, junk, or a torn tail without a line end. One literal holds the
 * cases back to back, and the table after it says what each must come out as.
 */
#include "bso/entry_lines.h"

#include <gtest/gtest.h>

namespace marlowen::bso {
namespace {

TEST(splitEntryLines, TellsQueueLinesFromTornAndJunk) {
  // Offsets count the line ends too: the first line is 4 + 17 + 1 + 8 characters and CR LF, 32
  // bytes, so the second starts at 32. Changing a line's length shifts the offsets after it.
  const std::string bytes =
      "N T C:\\FILES\\NEWS.ZIP NEWS.ZIP\r\n"  // 0
      "H T A.TIC A.TIC\n"                     // 32: LF alone ends a line too
      "C T \\IN\\ \\IN\\ IN\r\n"              // 48: blank in the path
      "C T \\IN\\DIR\\ DIR\r\n"               // 66: the name after trailing backslashes
      "N T C:\\F\\A.ZIP B.ZIP\r\n"            // 84: a name that is not the path's
      "X T A.ZIP A.ZIP\r\n"                   // 106
      "N T A\tB A\tB\r\n"                     // 123: a control byte
      "\r\n"                                  // 136
      "N T C:\\F\\B.ZIP B.Z";                 // 138: torn
  struct Expected {
    std::int64_t offset;
    LineForm form;
    char flavour;
    const char* path;
  };
  const Expected expected[] = {
      {0, LineForm::queueLine, 'N', "C:\\FILES\\NEWS.ZIP"},
      {32, LineForm::queueLine, 'H', "A.TIC"},
      {48, LineForm::junk, 'N', ""},
      {66, LineForm::queueLine, 'C', "\\IN\\DIR\\"},
      {84, LineForm::junk, 'N', ""},
      {106, LineForm::junk, 'N', ""},
      {123, LineForm::junk, 'N', ""},
      {136, LineForm::junk, 'N', ""},
      {138, LineForm::torn, 'N', ""},
  };
  const std::vector<EntryLine> lines = splitEntryLines(bytes);
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t index = 0; index < lines.size(); ++index) {
    SCOPED_TRACE(lines[index].bytes);
    EXPECT_EQ(lines[index].offset, expected[index].offset);
    EXPECT_EQ(lines[index].form, expected[index].form);
    // Only queue lines have their flavour and path compared; the 'N' and "" in the other rows are
    // fillers.
    if (expected[index].form == LineForm::queueLine) {
      EXPECT_EQ(lines[index].flavour, expected[index].flavour);
      EXPECT_EQ(lines[index].attachedPath, expected[index].path);
    }
  }
  EXPECT_TRUE(splitEntryLines("").empty());
}

}  // namespace
}  // namespace marlowen::bso
