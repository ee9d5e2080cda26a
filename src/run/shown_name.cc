#include "run/shown_name.h"

#include <span>

namespace marlowen {

void appendShownName(std::string& line, std::string_view fileName) {
  const std::size_t start = line.size();
  line += fileName;
  for (char& shown : std::span(line).subspan(start)) {
    const auto byte = static_cast<unsigned char>(shown);
    if (byte < 0x20 || byte == 0x7F) {
      shown = '?';
    }
  }
}

}  // namespace marlowen
