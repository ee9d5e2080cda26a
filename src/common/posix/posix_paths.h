#pragma once

#include <string>
#include <string_view>

#include "common/system.h"

namespace marlowen::posix {

// Letter case ignored for A-Z only, as DOS compares names: ("a.MSG", "A.msg") -> true.
bool sameIgnoringCase(std::string_view a, std::string_view b);
bool endsWithIgnoringCase(std::string_view name, std::string_view ending);

// The DOS-style path as this system names it: a leading drive prefix ("C:") dropped and every
// "\" turned into "/". "C:\IN\FILE.TIC" -> "/IN/FILE.TIC".
std::string mapPath(std::string_view dosPath);

// The mapped path with each part that does not exist as written replaced by the entry of its
// directory that matches it regardless of letter case; the last part only when `nameCase` is
// anyCase. Parts with no match stay as written.
std::string resolvePath(std::string_view dosPath, NameCase nameCase);

}  // namespace marlowen::posix
