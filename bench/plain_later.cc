// Baseline for the benchmarks of later runs, over messages that an earlier run converted: what
// a program must do to find out what became of each message's queue entry. Lists the mail
// directory; for every *.MSG file opens it for reading and writing, reads it whole and closes
// it, and opens its destination's entry as an append would (created when missing), asks its
// length and closes it. With --clean-up, an empty entry (a missing one was just created) is
// then deleted, and so is the message.
//
//   plain_later MAILDIR QUEUEDIR ZONE [--clean-up]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isMessageName(std::string_view name) {
  if (name.size() <= 4 || name.front() == '.') {
    return false;
  }
  const std::string_view tail = name.substr(name.size() - 4);
  return tail[0] == '.' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 's' &&
         (tail[3] | 0x20) == 'g';
}

int word(const char* bytes, int offset) {
  const auto low = static_cast<unsigned char>(bytes[offset]);
  const auto high = static_cast<unsigned char>(bytes[offset + 1]);
  return static_cast<std::int16_t>(low | (high << 8));
}

void base36(std::string& out, int value) {
  static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  out += digits[value / 1296];
  out += digits[value % 1296 / 36];
  out += digits[value % 36];
}

}  // namespace

int main(int argc, char** argv) {
  const bool cleanUp = argc == 5 && std::string_view(argv[4]) == "--clean-up";
  if (argc != 4 && !cleanUp) {
    std::fprintf(stderr, "usage: plain_later MAILDIR QUEUEDIR ZONE [--clean-up]\n");
    return 2;
  }
  const std::string queueDirectory = argv[2];
  const int zone = std::atoi(argv[3]);
  if (::chdir(argv[1]) != 0) {
    return 1;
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
  std::string path;
  std::size_t deleted = 0;
  for (const std::string& name : names) {
    const int message = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (message < 0) {
      return 1;
    }
    const ssize_t got = ::read(message, buffer, sizeof buffer);
    ::close(message);
    if (got < 190) {
      return 1;
    }
    path = queueDirectory;
    path += "/Q-";
    base36(path, zone);
    base36(path, word(buffer, 174));
    path += '.';
    base36(path, word(buffer, 166));
    const int entry = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct stat status {};
    if (entry < 0 || ::fstat(entry, &status) != 0) {
      return 1;
    }
    ::close(entry);
    if (cleanUp && status.st_size == 0) {
      if (::unlink(path.c_str()) != 0) {
        return 1;
      }
      if (::unlink(name.c_str()) != 0) {
        return 1;
      }
      ++deleted;
    }
  }
  std::printf("%zu messages, %zu deleted\n", names.size(), deleted);
  return 0;
}
