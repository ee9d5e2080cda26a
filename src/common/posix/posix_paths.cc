#include "common/posix/posix_paths.h"

namespace marlowen::posix {

std::string mapPath(std::string_view dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'))) {
    dosPath.remove_prefix(2);
  }
  std::string path(dosPath);
  // Without a branch per byte, which the compiler can do many bytes at a time.
  for (char& byte : path) {
    byte = byte == '\\' ? '/' : byte;
  }
  return path;
}

std::string_view folderPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return {};
  }
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace marlowen::posix
