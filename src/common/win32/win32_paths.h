#pragma once

#include <string>
#include <string_view>

namespace marlowen::win32 {

// The command tail in a command line: what follows the program name, which ends, as the C
// runtime cuts it, at the first space or tab outside double quotes. The tail keeps its leading
// blank: L"\"C:\\A B\\MARLOWEN.EXE\" IN/OUT" -> L" IN/OUT".
std::wstring_view commandTailOf(std::wstring_view commandLine);

// `text` in the OEM code page (437 or 850), as DOS programs saw their tail and file names. A
// character the code page cannot hold becomes "?", never a look-alike: such a name then names
// no file at all rather than another one.
std::string oemBytes(std::wstring_view text);

}  // namespace marlowen::win32
