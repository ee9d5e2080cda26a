#pragma once

#include <string>
#include <string_view>

namespace marlowen::posix {

// The DOS-style path as this system names it: a leading drive prefix ("C:") dropped and every
// "\" turned into "/". "C:\IN\FILE.TIC" -> "/IN/FILE.TIC".
std::string mapPath(std::string_view dosPath);

// The folder part of a mapped path, without a copy: "" for a bare name, "/" for a name in the
// root. "/queue/Q-1" -> "/queue".
std::string_view folderPart(std::string_view path);

}  // namespace marlowen::posix
