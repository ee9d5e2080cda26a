#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace marlowen::testing {

// Every file, folder and link under `root` with what it holds (its bytes, "/" for a folder,
// "-> TARGET" for a link), to compare whole trees.
std::map<std::string, std::string> treeOf(const std::filesystem::path& root);

}  // namespace marlowen::testing
