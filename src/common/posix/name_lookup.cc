#include "common/posix/name_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include "common/posix/error_mapping.h"

namespace marlowen::posix {
namespace {

struct SplitPath {
  std::string folder;  // "" for the working directory
  std::string name;
};

SplitPath splitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return {std::string(folderPart(path)),
          std::string(slash == std::string_view::npos ? path : path.substr(slash + 1))};
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!folder.empty() && folder != "/") {
    path += '/';
  }
  return path.append(name);
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.empty() ? "." : path.c_str(), &status) == 0;
}

// Parts that name no entry of their own and are never matched.
bool isMatchable(std::string_view name) {
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::string NameLookup::withKnownFolder(const std::string& mapped) const {
  if (resolvedFolders_.empty()) {
    return mapped;
  }
  const SplitPath split = splitPath(mapped);
  const auto known = resolvedFolders_.find(split.folder);
  return known == resolvedFolders_.end() ? mapped : joined(known->second, split.name);
}

std::string NameLookup::letterCaseMatch(const std::string& mapped, NameCase nameCase) {
  const SplitPath split = splitPath(mapped);
  const std::string folder = resolvedFolder(split.folder);
  if (nameCase == NameCase::anyCase && isMatchable(split.name)) {
    return joined(folder, matchIn(folder, split.name));
  }
  return joined(folder, split.name);
}

std::string NameLookup::withFolderResolved(std::string_view dosPath) {
  const SplitPath split = splitPath(mapPath(dosPath));
  return joined(resolvedFolder(split.folder), split.name);
}

const std::string& NameLookup::resolvedFolder(const std::string& mappedFolder) {
  if (const auto known = resolvedFolders_.find(mappedFolder); known != resolvedFolders_.end()) {
    return known->second;
  }
  std::string resolved = mappedFolder;
  if (!mappedFolder.empty() && mappedFolder != "/" && !exists(mappedFolder)) {
    const SplitPath split = splitPath(mappedFolder);
    const std::string parent = resolvedFolder(split.folder);
    const bool matchable = isMatchable(split.name) && !exists(joined(parent, split.name));
    resolved = joined(parent, matchable ? matchIn(parent, split.name) : split.name);
  }
  return resolvedFolders_.emplace(mappedFolder, std::move(resolved)).first->second;
}

std::string NameLookup::matchIn(const std::string& folder, std::string_view name) {
  return std::string(indexOf(folder).match(name));
}

FolderIndex& NameLookup::indexOf(const std::string& folder) {
  if (const auto known = indexes_.find(folder); known != indexes_.end()) {
    return known->second;
  }
  FolderIndex index;
  // A folder that cannot be opened has no names to match: the empty index says so for the run.
  if (DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str())) {
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (isMatchable(name)) {
        index.addListed(name);
      }
      errno = 0;
    }
    // A folder that could not be read to its end may hold the match: that is an error of its
    // own, not a name that is not there.
    const int readError = errno;
    const int closeError = ::closedir(listing) == 0 ? 0 : errno;
    if (readError != 0 || closeError != 0) {
      throwErrorFor(readError != 0 ? readError : closeError);
    }
  }
  index.done();
  return indexes_.emplace(folder, std::move(index)).first->second;
}

void NameLookup::noteCreated(const std::string& path) {
  if (indexes_.empty()) {
    return;
  }
  const SplitPath split = splitPath(path);
  const auto known = indexes_.find(split.folder);
  // Where a new name stands among its matches is the folder's business: read it again when it
  // is next needed.
  if (known != indexes_.end() && !known->second.noteCreated(split.name)) {
    indexes_.erase(known);
  }
}

void NameLookup::noteDeleted(const std::string& path) {
  if (indexes_.empty()) {
    return;
  }
  const SplitPath split = splitPath(path);
  if (const auto known = indexes_.find(split.folder); known != indexes_.end()) {
    known->second.noteDeleted(split.name);
  }
}

void NameLookup::forgetAll() {
  resolvedFolders_.clear();
  indexes_.clear();
}

}  // namespace marlowen::posix
