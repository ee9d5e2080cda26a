/*
 * Cuts an entry's bytes into lines and sorts them into queue lines, junk and a torn tail. Lines
 * with a line feed go through readQueueLine, which sets form, flavour and path only after its last
 * test, so a rejected line keeps the defaults of EntryLine. The results own their text and may
 * outlive the bytes passed in.
 */
#include "bso/entry_lines.h"

namespace marlowen::bso {
namespace {

bool hasControlByte(std::string_view text) {
  for (const char byte : text) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control bytes
    // without this cast.
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x20 || value == 0x7F) {
      return true;
    }
  }
  return false;
}

void readQueueLine(EntryLine& line) {
  const std::string_view bytes = line.bytes;
  // The shortest line is "N T A A", 7 bytes; testing the size first also keeps substr from
  // throwing on an empty line.
  if (bytes.size() < 7 || bytes.substr(1, 3) != " T " ||
      (bytes[0] != 'N' && bytes[0] != 'C' && bytes[0] != 'H') || hasControlByte(bytes)) {
    return;
  }
  const std::string_view rest = bytes.substr(4);
  const std::size_t blank = rest.find(' ');
  if (blank == 0 || blank == std::string_view::npos) {
    return;
  }
  const std::string_view path = rest.substr(0, blank);
  // Also turns away a second blank: "N T A B A" compares "B A" with "A".
  if (rest.substr(blank + 1) != lastPathPart(path)) {
    return;
  }
  line.form = LineForm::queueLine;
  line.flavour = bytes[0];
  line.attachedPath = path;
}

}  // namespace

std::string_view lastPathPart(std::string_view attachedPath) {
  // Backslashes at the end are skipped: "C:\IN\" gives "IN".
  const std::size_t end = attachedPath.find_last_not_of('\\');
  if (end == std::string_view::npos) {
    return {};
  }
  const std::string_view kept = attachedPath.substr(0, end + 1);
  const std::size_t slash = kept.rfind('\\');
  return slash == std::string_view::npos ? kept : kept.substr(slash + 1);
}

std::vector<EntryLine> splitEntryLines(std::string_view entryBytes) {
  std::vector<EntryLine> lines;
  std::size_t start = 0;
  while (start < entryBytes.size()) {
    const std::size_t feed = entryBytes.find('\n', start);
    EntryLine line;
    line.offset = static_cast<std::int64_t>(start);
    if (feed == std::string_view::npos) {
      line.bytes = entryBytes.substr(start);
      line.form = LineForm::torn;
      lines.push_back(std::move(line));
      break;
    }
    std::string_view bytes = entryBytes.substr(start, feed - start);
    if (!bytes.empty() && bytes.back() == '\r') {
      bytes.remove_suffix(1);
    }
    line.bytes = bytes;
    readQueueLine(line);
    lines.push_back(std::move(line));
    start = feed + 1;
  }
  return lines;
}

}  // namespace marlowen::bso
