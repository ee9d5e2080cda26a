// The hand-over baseline: the file operations that handing a queue over to a BinkleyTerm-style
// outbound needs, done plainly. Every entry of the queue folder read whole; every line's file
// looked up (stat) relative to the mail folder; per node one busy flag created exclusively, its
// flow file opened for appending, written in one write, forced to disk and closed, the flag
// removed; the outbound folder forced to disk; per entry one record appended to. No parsing
// beyond cutting lines at their blanks, no letter-case match, no checks.
//
//   plain_handover MAILDIR QUEUEDIR OUTBOUND   (QUEUEDIR and OUTBOUND absolute)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::string readWhole(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDONLY);
  std::string bytes;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(file, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(file);
  return bytes;
}

void appendTo(const std::string& path, const std::string& bytes, bool durable) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (file < 0 || ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      (durable && ::fdatasync(file) != 0)) {
    std::perror(path.c_str());
  }
  ::close(file);
}

int base36(const std::string& digits) {
  int value = 0;
  for (const char digit : digits) {
    value = value * 36 + (digit <= '9' ? digit - '0' : digit - 'A' + 10);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || ::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: plain_handover MAILDIR QUEUEDIR OUTBOUND\n");
    return 2;
  }
  const std::string queue = argv[2];
  const std::string outbound = argv[3];
  char cwd[4096];
  const std::string mail = ::getcwd(cwd, sizeof cwd);
  std::vector<std::string> names;
  DIR* folder = ::opendir(queue.c_str());
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == 'Q') {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(folder);
  std::map<std::string, std::string> flowLines;  // flow file -> its new lines
  std::map<std::string, std::string> records;    // record -> its items
  for (const std::string& name : names) {
    const std::string bytes = readWhole(queue + "/" + name);
    // Q-ZZZNNN.nnn (all of the node's own zone) -> NNNNnnnn in hex.
    char node[16];
    std::snprintf(node, sizeof node, "%04x%04x", base36(name.substr(5, 3)),
                  base36(name.substr(9, 3)));
    std::size_t start = 0;
    while (start < bytes.size()) {
      const char flavour = bytes[start] == 'C' ? 'c' : bytes[start] == 'H' ? 'h' : 'f';
      const std::string flow = outbound + "/" + node + "." + flavour + "lo";
      const std::size_t end = bytes.find('\n', start);
      const std::size_t blank = bytes.find(' ', start + 4);
      std::string path = bytes.substr(start + 4, blank - start - 4);
      for (char& byte : path) {
        byte = byte == '\\' ? '/' : byte;
      }
      struct stat status {};
      if (::stat(path.c_str(), &status) == 0) {
        const std::string real = mail + "/" + path;
        flowLines[flow] += real + "\n";
        records[queue + "/" + name + ".bso"] += "handed\t0\t" + std::to_string(start) + "\t" +
                                                bytes.substr(start, end - start - 1) + "\t" + flow +
                                                "\t" + real + "\n";
      }
      start = end + 1;
    }
  }
  for (const auto& [flow, lines] : flowLines) {
    const std::string busy = flow.substr(0, flow.size() - 4) + ".bsy";
    ::close(::open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
    appendTo(flow, lines, true);
    ::unlink(busy.c_str());
  }
  const int outboundFolder = ::open(outbound.c_str(), O_RDONLY | O_DIRECTORY);
  ::fsync(outboundFolder);
  ::close(outboundFolder);
  for (const auto& [record, items] : records) {
    appendTo(record, items, false);
  }
  return 0;
}
