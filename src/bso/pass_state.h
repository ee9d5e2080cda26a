#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bso/entry_lines.h"
#include "bso/flow_names.h"
#include "bso/handed_record.h"
#include "queue/queue_name.h"

namespace marlowen::bso {

// One flow file a queue line goes to: a node's, or for a point line the point's under each of
// its bosses.
struct LineTarget {
  FlowNode node;
  std::string flowFile;
  std::string flowLine;  // the file's real path, as the flow file holds it
  bool handedBefore = false;
  std::int64_t handedAt = 0;
  // What the flow file showed this run, read under the node's busy flag.
  enum class Seen { notLooked, live, gone } seen = Seen::notLooked;
  bool handedNow = false;
};

// Why a line is not (yet) on its way.
enum class Holdup { none, bossUnknown, fileMissing };

struct LineWork {
  std::vector<LineTarget> targets;
  Holdup holdup = Holdup::none;
  std::int64_t missingSince = 0;
  // Set aside: not handed over, and no longer held for (reason for the report and the log).
  std::string setAside;
};

// One queue entry as this run sees it.
struct EntryWork {
  std::string name;
  std::string path;
  std::string recordPath;
  QueueDestination destination;
  std::string bytes;
  std::optional<std::chrono::system_clock::time_point> modified;
  std::vector<EntryLine> lines;
  std::vector<LineWork> work;  // one per line
  std::vector<RecordItem> record;
  // The record's items by the offset of their line: one look per line, not one per item.
  std::unordered_multimap<std::int64_t, std::size_t> recordByOffset;
  bool recordExists = false;
  std::vector<RecordItem> newItems;

  // Every line sent or set aside: the entry can be emptied.
  bool allDealtWith() const;
};

// A reference to one target of one line of one entry.
struct TargetRef {
  std::size_t entry = 0;
  std::size_t line = 0;
  std::size_t target = 0;
};

}  // namespace marlowen::bso
