// Baseline for the conversion benchmark: the file operations of a conversion run and little
// else. Lists the mail directory; for every *.MSG file opens it, reads it whole, writes FF FF
// at offset 186 and closes it; then, for every file named in the subject (last one first),
// opens the destination's queue entry for appending, writes one line and closes it. The
// entries come out byte for byte as the real program writes them for the benchmark's mail
// (node addresses, zone from the command line, no Ctrl-Z in the entries).
//
//   plain_convert MAILDIR QUEUEDIR ZONE
//   plain_convert MAILDIR QUEUEDIR ZONE --same-calls
//   plain_convert MAILDIR QUEUEDIR ZONE --check
//
// With --same-calls it makes the system calls marlowen makes, in its order: the message is
// opened for reading and writing, read with one 1,024-byte read, its status asked, and closed;
// every line opens the entry (created when missing), asks its status, reads its last 256 bytes
// (the Ctrl-Z test), writes the line at its end and closes it. The marks wait: after every
// 10,000 messages and at the end, every entry written to is forced to disk (fdatasync, 64 side
// by side), then the queue directory (fsync), and then the waiting messages are opened, asked
// their status, marked and closed, 64 side by side.
//
// With --check it does what a later run does with messages that were converted earlier: each
// message is read and marked again, and its destination's entry is opened (created when
// missing) and its length looked at; an empty entry is deleted with its message.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <thread>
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

constexpr std::size_t batchLimit = 10000;
constexpr std::size_t threadLimit = 64;

// Runs work(0) ... work(count - 1) on up to threadLimit threads; false when one failed.
template <typename Work>
bool sideBySide(std::size_t count, Work work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto worker = [&] {
    for (std::size_t index = next++; index < count; index = next++) {
      if (!work(index)) {
        failed = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t helper = 1; helper < std::min(count, threadLimit); ++helper) {
    helpers.emplace_back(worker);
  }
  worker();
  for (std::thread& helper : helpers) {
    helper.join();
  }
  return !failed;
}

// Forces the entries and their directory to disk, then writes the waiting marks.
bool commit(std::set<std::string>& entries, const std::string& queueDirectory,
            std::vector<std::string>& messages) {
  const std::vector<std::string> paths(entries.begin(), entries.end());
  const bool flushed = sideBySide(paths.size(), [&paths](std::size_t index) {
    const int entry = ::open(paths[index].c_str(), O_RDONLY | O_CLOEXEC);
    const bool done = entry >= 0 && ::fdatasync(entry) == 0;
    ::close(entry);
    return done;
  });
  if (!flushed) {
    return false;
  }
  if (!paths.empty()) {
    const int folder = ::open((queueDirectory + "/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0) {
      return false;
    }
    ::close(folder);
  }
  const bool marked = sideBySide(messages.size(), [&messages](std::size_t index) {
    const int message = ::open(messages[index].c_str(), O_RDWR | O_CLOEXEC);
    struct stat status {};
    const bool done = message >= 0 && ::fstat(message, &status) == 0 &&
                      ::pwrite(message, "\xFF\xFF", 2, 186) == 2;
    ::close(message);
    return done;
  });
  entries.clear();
  messages.clear();
  return marked;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 5 && std::string_view(argv[4]) == "--check";
  const bool sameCalls = argc == 5 && std::string_view(argv[4]) == "--same-calls";
  if (argc != 4 && !check && !sameCalls) {
    std::fprintf(stderr, "usage: plain_convert MAILDIR QUEUEDIR ZONE [--check|--same-calls]\n");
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
  static char tail[256];
  std::set<std::string> touched;     // entries written to since the last commit
  std::vector<std::string> waiting;  // messages whose marks wait for it
  std::string path;
  std::string line;
  for (const std::string& name : names) {
    const int message = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (message < 0) {
      return 1;
    }
    if (sameCalls) {
      struct stat status {};
      if (::pread(message, buffer, 1024, 0) < 190 || ::fstat(message, &status) != 0) {
        return 1;
      }
      ::close(message);
    } else {
      const ssize_t got = ::read(message, buffer, sizeof buffer);
      if (got < 190 || ::pwrite(message, "\xFF\xFF", 2, 186) != 2) {
        return 1;
      }
      ::close(message);
    }

    const int destNode = word(buffer, 166);
    const int destNet = word(buffer, 174);
    const int attribute = word(buffer, 186);
    const char* flavour = (attribute & 0x0200) != 0   ? "H T "
                          : (attribute & 0x0002) != 0 ? "C T "
                                                      : "N T ";
    path = queueDirectory;
    path += "/Q-";
    base36(path, zone);
    base36(path, destNet);
    path += '.';
    base36(path, destNode);

    if (check) {
      const int entry = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      struct stat status {};
      if (entry < 0 || ::fstat(entry, &status) != 0) {
        return 1;
      }
      ::close(entry);
      if (status.st_size == 0) {
        ::unlink(path.c_str());
        ::unlink(name.c_str());
      }
      continue;
    }
    std::string_view subject(buffer + 72, 72);
    subject = subject.substr(0, subject.find('\0'));
    while (!subject.empty()) {
      const std::size_t blank = subject.rfind(' ');
      const std::string_view attached =
          blank == std::string_view::npos ? subject : subject.substr(blank + 1);
      subject = blank == std::string_view::npos ? std::string_view() : subject.substr(0, blank);
      if (attached.empty()) {
        continue;
      }
      const std::size_t slash = attached.rfind('\\');
      line = flavour;
      line += attached;
      line += ' ';
      line += slash == std::string_view::npos ? attached : attached.substr(slash + 1);
      line += "\r\n";
      if (sameCalls) {
        const int entry = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        struct stat status {};
        if (entry < 0 || ::fstat(entry, &status) != 0) {
          return 1;
        }
        const off_t window = status.st_size < 256 ? status.st_size : 256;
        if (window > 0 && ::pread(entry, tail, static_cast<std::size_t>(window),
                                  status.st_size - window) != window) {
          return 1;
        }
        if (::pwrite(entry, line.data(), line.size(), status.st_size) !=
            static_cast<ssize_t>(line.size())) {
          return 1;
        }
        ::close(entry);
        touched.insert(path);
        continue;
      }
      const int entry = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (entry < 0 ||
          ::write(entry, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return 1;
      }
      ::close(entry);
    }
    if (sameCalls) {
      waiting.push_back(name);
      if (waiting.size() >= batchLimit && !commit(touched, queueDirectory, waiting)) {
        return 1;
      }
    }
  }
  if (sameCalls && !commit(touched, queueDirectory, waiting)) {
    return 1;
  }
  std::printf("%zu messages\n", names.size());
  return 0;
}
