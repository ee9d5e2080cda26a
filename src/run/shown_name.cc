#include "run/shown_name.h"

namespace marlowen {

void appendShownName(std::string& line, std::string_view fileName) {
  const std::size_t start = line.size();
  line += fileName;
  for (std::size_t index = start; index < line.size(); ++index) {
    const auto byte = static_cast<unsigned char>(line[index]);
    if (byte < 0x20 || byte == 0x7F) {
      line[index] = '?';
    }
  }
}

}  // namespace marlowen
