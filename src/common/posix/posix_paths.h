#pragma once

#include <string>
#include <string_view>

namespace marlowen::posix {

// The DOS-style path as this system names it: a leading drive prefix ("C:") dropped and every
// "\" turned into "/". "C:\IN\FILE.TIC" -> "/IN/FILE.TIC".
std::string mapPath(std::string_view dosPath);

}  // namespace marlowen::posix
