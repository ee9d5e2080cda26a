#include "common/posix/lock_holders.h"

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace marlowen::posix {
namespace {

// "MAJ:MIN:INODE", major and minor in hexadecimal as /proc/locks writes them.
struct LockedFile {
  unsigned long major = 0;
  unsigned long minor = 0;
  unsigned long long inode = 0;
};

bool parseLockedFile(const std::string& text, LockedFile& file) {
  std::istringstream in(text);
  char colon = 0;
  char secondColon = 0;
  in >> std::hex >> file.major >> colon >> file.minor >> secondColon >> std::dec >> file.inode;
  return !in.fail() && colon == ':' && secondColon == ':';
}

// The processes holding a flock on the folder: the lines "N: FLOCK ADVISORY WRITE PID
// MAJ:MIN:INODE ...", not those of processes waiting for one ("N: -> FLOCK ...").
std::set<pid_t> holdersOf(const FolderIdentity& folder) {
  // Linux's device numbers: the major above the low 8 bits of the minor, as glibc and musl
  // encode them (new_encode_dev).
  const auto device = folder.volume;
  const unsigned long major =
      static_cast<unsigned long>(((device >> 8) & 0xfff) | ((device >> 32) & ~0xfffULL));
  const unsigned long minor =
      static_cast<unsigned long>((device & 0xff) | ((device >> 12) & ~0xffULL));
  std::set<pid_t> holders;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number;
    std::string kind;
    std::string mode;
    std::string access;
    pid_t pid = 0;
    std::string fileText;
    fields >> number >> kind;
    if (kind != "FLOCK") {
      continue;
    }
    fields >> mode >> access >> pid >> fileText;
    LockedFile file;
    if (!fields.fail() && parseLockedFile(fileText, file) && file.major == major &&
        file.minor == minor && file.inode == folder.file) {
      holders.insert(pid);
    }
  }
  return holders;
}

// The parent of `pid`: the fourth field of /proc/PID/stat, after the name in parentheses
// (which may hold blanks and parentheses itself); 0 when it cannot be read.
pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) {
    return 0;
  }
  std::istringstream rest(text.substr(nameEnd + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return rest.fail() ? 0 : parent;
}

}  // namespace

bool ancestorHoldsLock(const FolderIdentity& folder) {
  const std::set<pid_t> holders = holdersOf(folder);
  if (holders.empty()) {
    return false;
  }
  for (pid_t ancestor = ::getppid(); ancestor > 1; ancestor = parentOf(ancestor)) {
    if (holders.contains(ancestor)) {
      return true;
    }
  }
  return false;
}

}  // namespace marlowen::posix
