#include "common/posix/name_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include "common/posix/error_mapping.h"

namespace marlowen::posix {
namespace {

// Views into the path that was split.
struct SplitPath {
  std::string_view folder;  // "" for the working directory
  std::string_view name;
};

SplitPath splitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return {folderPart(path), slash == std::string_view::npos ? path : path.substr(slash + 1)};
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (!folder.empty() && folder != "/") {
    path += '/';
  }
  return path.append(name);
}

bool exists(std::string_view path) {
  struct stat status {};
  return ::lstat(path.empty() ? "." : std::string(path).c_str(), &status) == 0;
}

// Parts that name no entry of their own and are never matched.
bool isMatchable(std::string_view name) {
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

NameLookup::NameLookup() = default;
NameLookup::~NameLookup() = default;

void NameLookup::redirect(std::string& mapped) const {
  if (redirectedFolders_ == 0) {
    return;
  }
  const std::string_view written = folderPart(mapped);
  const auto known = folders_.find(written);
  if (known != folders_.end() && known->second.resolved != known->first) {
    // Only folders other than "" and "/" are resolved to another path, so the slash after the
    // folder stays where it is.
    mapped.replace(0, written.size(), known->second.resolved);
  }
}

bool NameLookup::knowsFolderOf(const std::string& mapped) const {
  return folders_.find(folderPart(mapped)) != folders_.end();
}

std::string NameLookup::letterCaseMatch(const std::string& mapped, NameCase nameCase) {
  const SplitPath split = splitPath(mapped);
  Folder& where = folder(split.folder);
  if (nameCase == NameCase::anyCase && isMatchable(split.name)) {
    return joined(where.resolved, matchIn(where, split.name));
  }
  return joined(where.resolved, split.name);
}

std::string NameLookup::withFolderResolved(std::string_view dosPath) {
  const std::string mapped = mapPath(dosPath);
  const SplitPath split = splitPath(mapped);
  return joined(folder(split.folder).resolved, split.name);
}

NameLookup::Folder& NameLookup::folder(std::string_view mappedFolder) {
  const auto known = folders_.find(mappedFolder);
  if (known != folders_.end()) {
    return known->second;
  }
  Folder found;
  if (mappedFolder.empty() || mappedFolder == "/" || exists(mappedFolder)) {
    found.resolved = mappedFolder;
  } else {
    const SplitPath split = splitPath(mappedFolder);
    // Elements of an unordered_map stay where they are when others are added.
    Folder& parent = folder(split.folder);
    std::string_view part = split.name;
    if (isMatchable(part) && !exists(joined(parent.resolved, part))) {
      part = matchIn(parent, part);
    }
    found.resolved = joined(parent.resolved, part);
  }
  if (found.resolved != mappedFolder) {
    ++redirectedFolders_;
  }
  return folders_.emplace(mappedFolder, std::move(found)).first->second;
}

FolderIndex* NameLookup::indexOf(Folder& where, bool read) {
  if (!where.identityKnown) {
    where.identityKnown = true;
    struct stat status {};
    if (::stat(where.resolved.empty() ? "." : where.resolved.c_str(), &status) == 0) {
      where.identityFound = true;
      where.device = status.st_dev;
      where.inode = status.st_ino;
    }
  }
  if (!where.identityFound) {
    return nullptr;
  }
  const std::pair<dev_t, ino_t> identity{where.device, where.inode};
  const auto known = indexes_.find(identity);
  if (known != indexes_.end()) {
    return &known->second;
  }
  if (!read) {
    return nullptr;
  }
  FolderIndex& index = indexes_[identity];
  // A folder that cannot be opened has no names to match: the empty index says so for the run.
  if (DIR* listing = ::opendir(where.resolved.empty() ? "." : where.resolved.c_str())) {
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
      indexes_.erase(identity);
      throwErrorFor(readError != 0 ? readError : closeError);
    }
  }
  index.done();
  return &index;
}

std::string_view NameLookup::matchIn(Folder& where, std::string_view name) {
  const FolderIndex* index = indexOf(where, true);
  if (index == nullptr) {
    return name;
  }
  return index->match(name);
}

NameLookup::Folder* NameLookup::folderOfPath(std::string_view path) {
  return &folder(splitPath(path).folder);
}

void NameLookup::noteCreated(const std::string& path) {
  if (indexes_.empty()) {
    return;
  }
  Folder* where = folderOfPath(path);
  FolderIndex* index = indexOf(*where, false);
  if (index == nullptr) {
    return;
  }
  // Where a new name stands among its matches is the folder's business: read it again when it
  // is next needed.
  if (!index->noteCreated(splitPath(path).name)) {
    indexes_.erase({where->device, where->inode});
  }
}

void NameLookup::noteDeleted(const std::string& path) {
  if (indexes_.empty()) {
    return;
  }
  FolderIndex* index = indexOf(*folderOfPath(path), false);
  if (index == nullptr) {
    return;
  }
  index->noteDeleted(splitPath(path).name);
}

void NameLookup::forgetAll() {
  folders_.clear();
  redirectedFolders_ = 0;
  indexes_.clear();
}

}  // namespace marlowen::posix
