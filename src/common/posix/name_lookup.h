#pragma once

#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/posix/folder_index.h"
#include "common/posix/posix_paths.h"
#include "common/system.h"

namespace marlowen::posix {

// Finds what a DOS-style path names on a file system that tells letter case apart. The path is
// tried as written first; a part that is not there as written is then matched, regardless of
// letter case, against the names of its folder (the last part only under NameCase::anyCase).
// Each folder path is resolved once per run, and a folder is read at most once per run into an
// index of its names, which the run's own creates and deletes keep up to date. So after the
// first look at a folder a name costs one lookup in memory, a name found missing is not
// searched for again, and a folder whose names match exactly is never read.
class NameLookup {
 public:
  NameLookup();
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  // Runs `attempt` (a system call on a path: negative with errno set on failure) on the path
  // as written (its folder as resolved before, when it was), and once more on its letter-case
  // match when no such file or folder was found. errno is that of the attempt whose result is
  // returned; `attempted`, when given, receives the path of that attempt.
  template <typename Attempt>
  int withCaseFallback(std::string_view dosPath, NameCase nameCase, Attempt attempt,
                       std::string* attempted = nullptr) {
    std::string tried = mapPath(dosPath);
    redirect(tried);
    int result = attempt(std::as_const(tried));
    if (result < 0 && (errno == ENOENT || errno == ENOTDIR) &&
        !(nameCase == NameCase::exact && redirectedFolders_ == 0 && knowsFolderOf(tried))) {
      const int failure = errno;
      std::string match = letterCaseMatch(mapPath(dosPath), nameCase);
      if (match == tried) {
        errno = failure;
      } else {
        tried = std::move(match);
        result = attempt(std::as_const(tried));
      }
    }
    if (attempted != nullptr) {
      *attempted = std::move(tried);
    }
    return result;
  }

  // The path with its folder resolved (once per run) and its last part as written: where an
  // attempt under NameCase::exact ends. "\QUEUE\Q-00109L.006" -> "/queue/Q-00109L.006".
  std::string withFolderResolved(std::string_view dosPath);

  // This run made, or removed, the file at `path` (as an attempt named it).
  void noteCreated(const std::string& path);
  void noteDeleted(const std::string& path);
  // Relative paths name other files once the working directory has changed.
  void forgetAll();

 private:
  struct Folder {
    std::string resolved;  // "" for the working directory
    bool identityKnown = false;
    bool identityFound = false;
    dev_t device = 0;
    ino_t inode = 0;
  };
  // Puts the folder of `mapped` as it was resolved before, when it was resolved to another path.
  void redirect(std::string& mapped) const;
  // Whether the folder of `mapped` has been resolved before.
  bool knowsFolderOf(const std::string& mapped) const;
  // `mapped` with every part that is not there as written replaced by its match.
  std::string letterCaseMatch(const std::string& mapped, NameCase nameCase);
  Folder& folder(std::string_view mappedFolder);
  // The folder's index; read from the folder when `read` and not yet done, else nullptr.
  FolderIndex* indexOf(Folder& folder, bool read);
  // The name in `folder` that `name` matches: itself when it is there, else the first one that
  // matches it ignoring case, else itself. A view into `name` or into the folder's index, which
  // holds until the index is next changed.
  std::string_view matchIn(Folder& folder, std::string_view name);
  Folder* folderOfPath(std::string_view path);

  // Looked up by views of the paths, so that a lookup makes no copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  // By the folder path as written, mapped.
  std::unordered_map<std::string, Folder, TextHash, std::equal_to<>> folders_;
  std::size_t redirectedFolders_ = 0;  // folders resolved to another path than written
  std::map<std::pair<dev_t, ino_t>, FolderIndex> indexes_;
};

}  // namespace marlowen::posix
