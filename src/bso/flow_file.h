#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/system.h"

namespace marlowen::bso {

// A flow file as read once in a run: whether it is there, its bytes, and the paths its live
// lines name. A line is live unless it is empty or starts with "~" (sent, or to be skipped); a
// first "^", "#", "-" or "@" says what to do after sending and is not part of the path.
struct FlowFile {
  std::string path;
  bool exists = false;
  std::string bytes;
  std::unordered_set<std::string> livePaths;
  // The lines this run adds, each with its line end.
  std::string added;

  bool isLive(const std::string& filePath) const { return livePaths.contains(filePath); }
};

// The path a flow file line names while it is live; "" for a dead line.
std::string_view livePathOf(std::string_view line);

// Reads the flow file at `path` (used exactly), all of it; not there is an empty one.
FlowFile readFlowFile(System& system, const std::string& path);

// Writes `flow.added` at the end of the flow file, after a line end when its last line lacks
// one, and forces it onto the disk; a flow file not there is published whole with those lines,
// so that no mailer ever finds it empty (which asks it to call the node). Nothing else of the
// file is changed.
void writeAddedLines(System& system, FlowFile& flow);

// All the bytes of an open file.
std::string readWhole(File& file);

}  // namespace marlowen::bso
