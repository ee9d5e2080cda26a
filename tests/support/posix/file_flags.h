#pragma once

#include <filesystem>

namespace marlowen::testing {

// The flags that make a file refuse writes whatever its mode says, root included: on Linux
// the inode flags (chattr +i, +a), on the BSDs and macOS the file flags (chflags uchg, uappnd).
enum class FileFlag { immutable, appendOnly };

// Sets or clears `flag` where this user and the file system may; false where they cannot.
bool setFileFlag(const std::filesystem::path& path, FileFlag flag, bool on);

}  // namespace marlowen::testing
