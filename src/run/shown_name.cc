#include "run/shown_name.h"

namespace marlowen {

void appendShownName(std::string& line, std::string_view fileName) {
  for (const char c : fileName) {
    const auto byte = static_cast<unsigned char>(c);
    line += (byte < 0x20 || byte == 0x7F) ? '?' : c;
  }
}

}  // namespace marlowen
