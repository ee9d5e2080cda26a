#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/posix/folder_index.h"
#include "common/posix/posix_paths.h"
#include "common/system.h"

namespace marlowen::posix {

// Finds what a DOS-style path names on a file system that tells letter case apart. The path is
// tried as written first; a part that is not there as written is then matched, regardless of
// letter case, against the names of its folder (the last part only under NameCase::anyCase).
// A folder path is resolved once per run, and a folder is read at most once per run into an
// index of its names, which the run's own creates and deletes keep up to date.
class NameLookup {
 public:
  // Runs `attempt` (a system call on a path: negative with errno set on failure) on the path
  // as written (with its folder as resolved before, when it was), and once more on its
  // letter-case match when no such file or folder was found and the match is another path.
  // errno is that of the attempt whose result is returned; `attempted`, when given, receives
  // the path of that attempt.
  template <typename Attempt>
  int withCaseFallback(std::string_view dosPath, NameCase nameCase, Attempt attempt,
                       std::string* attempted = nullptr) {
    const std::string mapped = mapPath(dosPath);
    std::string tried = withKnownFolder(mapped);
    int result = attempt(std::as_const(tried));
    if (result < 0 && (errno == ENOENT || errno == ENOTDIR)) {
      const int failure = errno;
      std::string match = letterCaseMatch(mapped, nameCase);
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

  // The path with its folder resolved and its last part as written: where an attempt under
  // NameCase::exact ends. "\QUEUE\Q-00109L.006" -> "/queue/Q-00109L.006".
  std::string withFolderResolved(std::string_view dosPath);

  // This run made, or removed, the file at `path` (as an attempt named it).
  void noteCreated(const std::string& path);
  void noteDeleted(const std::string& path);
  // Relative paths name other folders once the working directory has changed.
  void forgetAll();

 private:
  // `mapped` with its folder as resolved before, when it was; else as it is.
  std::string withKnownFolder(const std::string& mapped) const;
  // `mapped` with every part that is not there as written replaced by its match.
  std::string letterCaseMatch(const std::string& mapped, NameCase nameCase);
  // The folder as it is named on disk ("" for the working directory), resolved once.
  const std::string& resolvedFolder(const std::string& mappedFolder);
  // The name in the folder (as resolved) that `name` matches: itself when it is there, else
  // the first one that matches it ignoring case, else itself.
  std::string matchIn(const std::string& folder, std::string_view name);
  // The names of the folder (as resolved), read from it the first time.
  FolderIndex& indexOf(const std::string& folder);

  // Folder as written (mapped) -> as on disk.
  std::unordered_map<std::string, std::string> resolvedFolders_;
  // Folder as on disk -> its names.
  std::unordered_map<std::string, FolderIndex> indexes_;
};

}  // namespace marlowen::posix
