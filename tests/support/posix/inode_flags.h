#pragma once

#include <filesystem>

namespace marlowen::testing {

// Sets or clears an inode flag (FS_APPEND_FL, FS_IMMUTABLE_FL) where this user may (root);
// false where the user or the file system cannot.
bool setInodeFlag(const std::filesystem::path& path, int flag, bool on);

}  // namespace marlowen::testing
