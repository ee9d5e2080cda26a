// Baseline for the scan benchmark: the least a program can do to look at every message of a
// mail directory. Lists the directory, then opens for reading and writing (as a message is
// opened), reads whole and closes every *.MSG file.
//
//   plain_scan MAILDIR
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool isMessageName(const char* name) {
  const std::string text = name;
  if (text.size() <= 4 || text.front() == '.') {
    return false;
  }
  const std::string tail = text.substr(text.size() - 4);
  return tail[0] == '.' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 's' &&
         (tail[3] | 0x20) == 'g';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || ::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: plain_scan MAILDIR\n");
    return 2;
  }
  std::vector<std::string> names;
  DIR* listing = ::opendir(".");
  if (listing == nullptr) {
    return 1;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_type == DT_REG && isMessageName(entry->d_name)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(listing);

  static char buffer[65536];
  unsigned long long total = 0;
  for (const std::string& name : names) {
    const int descriptor = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) {
      return 1;
    }
    // One read takes a whole message; a short read is the end of the file.
    ssize_t got = 0;
    while ((got = ::read(descriptor, buffer, sizeof buffer)) ==
           static_cast<ssize_t>(sizeof buffer)) {
      total += static_cast<unsigned long long>(got);
    }
    if (got > 0) {
      total += static_cast<unsigned long long>(got);
    }
    ::close(descriptor);
  }
  std::printf("%zu files, %llu bytes\n", names.size(), total);
  return 0;
}
