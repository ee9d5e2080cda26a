#include "run/shown_name.h"

#include <span>

namespace marlowen {

void appendShownName(std::string& line, std::string_view fileName) {
  const std::size_t start = line.size();
  line += fileName;
  // A select rather than a branch per byte, which the compiler can do many bytes at a time.
  for (char& shown : std::span(line).subspan(start)) {
    const auto byte = static_cast<unsigned char>(shown);
    shown = byte < 0x20 || byte == 0x7F ? '?' : shown;
  }
}

}  // namespace marlowen
