#include "common/posix/folder_index.h"

#include <algorithm>
#include <limits>
#include <new>

#include "common/letter_case.h"

namespace marlowen::posix {
namespace {

// FNV-1a over the name with A-Z made lower case, so that names that match hash alike.
std::uint64_t foldedHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char byte : name) {
    hash = (hash ^ static_cast<unsigned char>(foldedLetter(byte))) * 1099511628211ULL;
  }
  return hash;
}

}  // namespace

void FolderIndex::addListed(std::string_view name) {
  // Offsets are 32 bits, which keeps the table small; names beyond them are more than any
  // folder this is built for, and the run ends as when memory runs out.
  if (names_.size() + name.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  listed_.push_back({foldedHash(name), static_cast<std::uint32_t>(names_.size()),
                     static_cast<std::uint32_t>(name.size()), 0});
  names_.append(name);
}

void FolderIndex::done() {
  // The offset breaks ties, so names that hash alike stay in the folder's order.
  std::sort(listed_.begin(), listed_.end(), [](const Listed& a, const Listed& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.offset < b.offset;
  });
}

std::pair<const FolderIndex::Listed*, const FolderIndex::Listed*> FolderIndex::candidates(
    std::string_view name) const {
  const std::uint64_t hash = foldedHash(name);
  const auto [first, last] =
      std::equal_range(listed_.begin(), listed_.end(), Listed{hash, 0, 0, 0},
                       [](const Listed& a, const Listed& b) { return a.hash < b.hash; });
  return {listed_.data() + (first - listed_.begin()), listed_.data() + (last - listed_.begin())};
}

std::string_view FolderIndex::nameOf(const Listed& listed) const {
  return std::string_view(names_).substr(listed.offset, listed.length);
}

FolderIndex::Found FolderIndex::lookUp(std::string_view name) const {
  Found found;
  const auto [first, last] = candidates(name);
  for (const Listed* listed = first; listed != last; ++listed) {
    if (listed->removed != 0) {
      continue;
    }
    const std::string_view candidate = nameOf(*listed);
    if (candidate == name) {
      found.exact = listed;
      found.firstMatch = found.firstMatch != nullptr ? found.firstMatch : listed;
      break;
    }
    if (found.firstMatch == nullptr && sameIgnoringCase(candidate, name)) {
      found.firstMatch = listed;
    }
  }
  return found;
}

std::string_view FolderIndex::match(std::string_view name) const {
  const Found found = lookUp(name);
  if (found.exact != nullptr) {
    return name;
  }
  if (found.firstMatch != nullptr) {
    return nameOf(*found.firstMatch);
  }
  const auto made = created_.find(foldedName(name));
  if (made == created_.end() || made->second.empty() ||
      std::find(made->second.begin(), made->second.end(), name) != made->second.end()) {
    return name;
  }
  return made->second.front();
}

bool FolderIndex::noteCreated(std::string_view name) {
  const Found found = lookUp(name);
  if (found.firstMatch != nullptr) {
    // A name already there changes nothing; a new one among listed names that match it stands
    // wherever the folder puts it.
    return found.exact != nullptr;
  }
  std::vector<std::string>& made = created_[foldedName(name)];
  if (made.empty()) {
    made.emplace_back(name);
    return true;
  }
  return std::find(made.begin(), made.end(), name) != made.end();
}

void FolderIndex::noteDeleted(std::string_view name) {
  if (const Listed* listed = lookUp(name).exact) {
    listed_[static_cast<std::size_t>(listed - listed_.data())].removed = 1;
    return;
  }
  const auto made = created_.find(foldedName(name));
  if (made != created_.end()) {
    std::erase_if(made->second, [&](const std::string& other) { return other == name; });
  }
}

}  // namespace marlowen::posix
