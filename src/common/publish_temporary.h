#pragma once

#include <string>
#include <string_view>

namespace marlowen {

// The name a new file is written under before it is published at `path`: beside it, hidden
// from mailers by its leading dot, and the same on every try. Publishers of one name are kept
// apart by their caller (a busy flag), so a temporary found there is one that a stopped run
// left, and the next publish of that name clears it instead of leaving one more.
inline std::string publishTemporaryOf(std::string_view path, std::string_view separators) {
  const std::size_t slash = path.find_last_of(separators);
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string temporary(path.substr(0, nameStart));
  temporary.append(1, '.').append(path.substr(nameStart)).append(".new");
  return temporary;
}

}  // namespace marlowen
