#include "bso/flow_file.h"

#include <memory>

namespace marlowen::bso {

std::string_view livePathOf(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  if (line.empty() || line.front() == '~') {
    return {};
  }
  if (line.front() == '^' || line.front() == '#' || line.front() == '-' || line.front() == '@') {
    line.remove_prefix(1);
  }
  return line;
}

std::string readWhole(File& file) {
  constexpr std::size_t chunk = 1 << 16;
  std::string bytes;
  for (;;) {
    const std::string part = file.readAt(static_cast<std::int64_t>(bytes.size()), chunk);
    bytes += part;
    if (part.size() < chunk) {
      return bytes;
    }
  }
}

FlowFile readFlowFile(System& system, const std::string& path) {
  FlowFile flow;
  flow.path = path;
  const std::unique_ptr<File> file = system.openFile(path, OpenMode::updateOrRead, NameCase::exact);
  if (!file) {
    return flow;
  }
  flow.exists = true;
  flow.bytes = readWhole(*file);
  std::size_t start = 0;
  while (start < flow.bytes.size()) {
    std::size_t end = flow.bytes.find('\n', start);
    if (end == std::string::npos) {
      end = flow.bytes.size();
    }
    const std::string_view live =
        livePathOf(std::string_view(flow.bytes).substr(start, end - start));
    if (!live.empty()) {
      flow.livePaths.emplace(live);
    }
    start = end + 1;
  }
  return flow;
}

void writeAddedLines(System& system, FlowFile& flow) {
  if (flow.added.empty()) {
    return;
  }
  // Twice at most: a file that comes and goes between the two is another program's doing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (flow.exists) {
      // Opened without creating: a flow file the mailer deleted since it was read is published
      // anew below rather than created empty first.
      if (const std::unique_ptr<File> file =
              system.openFile(flow.path, OpenMode::updateOrRead, NameCase::exact)) {
        if (!file->writable()) {
          throw RunError(file->writeRefusal());
        }
        const std::int64_t length = file->length();
        std::string bytes;
        if (length > 0 && file->readAt(length - 1, 1) != "\n") {
          bytes = system.textLineEnd();
        }
        bytes += flow.added;
        file->append(bytes);
        file->flush();
        file->close();
        return;
      }
    }
    if (system.publishFile(flow.path, flow.added) == CreateOutcome::created) {
      return;
    }
    // Made by another program between the read and now: added to, as any other.
    flow.exists = true;
  }
  throw RunError(ErrorNumber::permissionDenied);
}

}  // namespace marlowen::bso
