#pragma once

#include <string>
#include <string_view>

namespace marlowen {

// A file name as the console shows it: every control byte (below 0x20, and 0x7F) as "?", so
// that a name cannot move the cursor, change the terminal or split a log line.
// "A\x1B[2J.MSG" -> "A?[2J.MSG". Appended to `line`, the console line being built.
void appendShownName(std::string& line, std::string_view fileName);

}  // namespace marlowen
