/*
 * Switches test files between read-only and ordinary through their POSIX permission bits.
 */
#include <sys/stat.h>

#include <stdexcept>

#include "support/temp_folder.h"

namespace marlowen::testing {

void makeReadOnly(const std::filesystem::path& file) {
  if (::chmod(file.c_str(), 0444) != 0) {
    throw std::runtime_error("cannot make " + file.string() + " read-only");
  }
}

void makeOrdinary(const std::filesystem::path& file) {
  // TempFolder's cleanup calls this for folders too, which need the execute bits to be entered; a
  // failure is ignored.
  static_cast<void>(::chmod(file.c_str(), 0755));
}

}  // namespace marlowen::testing
