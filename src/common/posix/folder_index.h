#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marlowen::posix {

// The names of one folder, searched regardless of letter case. A folder of 100,000 names is
// held in two blocks of memory (the names one after another, and a table of them sorted by a
// hash of their folded form), not in a heap node per name, which is read faster and takes less
// memory (bench/README.md). Names that match one another keep the order in which the
// folder yielded them, as a search of the folder finds the first of them.
class FolderIndex {
 public:
  // While the folder is read: one name as it comes, then done() once the listing has ended.
  void addListed(std::string_view name);
  void done();

  // What a search of the folder finds for `name`: `name` itself when it is there or nothing
  // matches it, else the first name that matches it ignoring case.
  std::string_view match(std::string_view name) const;

  // The run made `name` in this folder. False when it cannot tell where the new name stands
  // among names that match it (that is the folder's business): the index must be read again.
  bool noteCreated(std::string_view name);
  // The run removed `name` from this folder.
  void noteDeleted(std::string_view name);

 private:
  struct Listed {
    std::uint64_t hash;    // of the folded name
    std::uint32_t offset;  // in names_; grows in the folder's order
    std::uint32_t length : 31;
    std::uint32_t removed : 1;
  };

  // The listed names whose folded name hashes like `name`'s, in the folder's order.
  std::pair<const Listed*, const Listed*> candidates(std::string_view name) const;
  std::string_view nameOf(const Listed& listed) const;
  // Of the listed names still there: the first that matches `name` ignoring case, and `name`
  // itself; nullptr for what is not there.
  struct Found {
    const Listed* firstMatch = nullptr;
    const Listed* exact = nullptr;
  };
  Found lookUp(std::string_view name) const;

  std::string names_;
  std::vector<Listed> listed_;
  // Names made by the run where nothing listed matched them, by folded name, in the order made.
  std::unordered_map<std::string, std::vector<std::string>> created_;
};

}  // namespace marlowen::posix
