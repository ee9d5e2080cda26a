#include "common/posix/posix_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace marlowen::posix {
namespace {

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.empty() ? "." : path.c_str(), &status) == 0;
}

// The entry of `directory` whose name matches `name` regardless of case, or `name` itself.
std::string matchInDirectory(const std::string& directory, std::string_view name) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) {
    return std::string(name);
  }
  std::string match(name);
  while (const dirent* entry = ::readdir(listing)) {
    if (sameIgnoringCase(name, entry->d_name)) {
      match = entry->d_name;
      break;
    }
  }
  ::closedir(listing);
  return match;
}

}  // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         sameIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

std::string mapPath(std::string_view dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'))) {
    dosPath.remove_prefix(2);
  }
  std::string path(dosPath);
  for (char& byte : path) {
    if (byte == '\\') {
      byte = '/';
    }
  }
  return path;
}

std::string resolvePath(std::string_view dosPath, NameCase nameCase) {
  std::string path = mapPath(dosPath);
  if (path.empty() || exists(path)) {
    return path;
  }
  // Walk the parts; "resolved" is the directory so far ("" for the current one).
  std::string resolved;
  std::size_t position = 0;
  if (path.front() == '/') {
    resolved = "/";
    position = 1;
  }
  while (position <= path.size()) {
    std::size_t end = path.find('/', position);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string_view part(path.data() + position, end - position);
    const bool last = end == path.size();
    std::string candidate = resolved + std::string(part);
    if (!part.empty() && part != "." && part != ".." && !exists(candidate) &&
        (!last || nameCase == NameCase::anyCase)) {
      candidate = resolved + matchInDirectory(resolved, part);
    }
    resolved = std::move(candidate);
    if (last) {
      break;
    }
    resolved += '/';
    position = end + 1;
  }
  return resolved;
}

}  // namespace marlowen::posix
