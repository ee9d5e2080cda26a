/*
 * Walks a folder recursively into a map from relative path to contents.
 */
#include "support/file_tree.h"

#include "support/temp_folder.h"

namespace marlowen::testing {

namespace fs = std::filesystem;

std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).generic_string();
    // Tested first because is_directory() follows links: a link to a folder would otherwise be
    // recorded as "/".
    if (item.is_symlink()) {
      tree[relative] = "-> " + fs::read_symlink(item.path()).generic_string();
    } else {
      tree[relative] = item.is_directory() ? "/" : readFile(item.path());
    }
  }
  return tree;
}

}  // namespace marlowen::testing
