#pragma once

#include <filesystem>

namespace marlowen::testing {

// Gives a file the hidden attribute, as `attrib +h` does.
void makeHidden(const std::filesystem::path& file);
// Gives a file the system attribute, as `attrib +s` does.
void makeSystemFile(const std::filesystem::path& file);

}  // namespace marlowen::testing
