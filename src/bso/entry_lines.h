#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marlowen::bso {

// How a line of a queue entry reads.
enum class LineForm {
  queueLine,  // flavour, path, blank, name, line end, as marlowen writes them
  torn,       // the last bytes, without a line end: a write cut short
  junk,       // anything else
};

// One line of a queue entry, where it stands and what it says.
struct EntryLine {
  std::int64_t offset = 0;
  std::string bytes;  // without its line end
  LineForm form = LineForm::junk;
  char flavour = 'N';  // N, C or H
  std::string attachedPath;
};

// The lines of an entry's bytes, split at LF (a CR before it dropped). A queue line has one of
// the flavours "N T ", "C T ", "H T ", a path without blanks, one blank and the path's last
// backslash part, and no control byte: anything else in it is junk, so that every path taken
// from an entry can stand on a line of a flow file.
std::vector<EntryLine> splitEntryLines(std::string_view entryBytes);

// The name after the last backslash that is followed by something: "C:\IN\A.ZIP" -> "A.ZIP",
// "A.ZIP" -> "A.ZIP", "\\" -> "".
std::string_view lastPathPart(std::string_view attachedPath);

}  // namespace marlowen::bso
