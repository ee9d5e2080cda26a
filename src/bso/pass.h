#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bso/hand_over.h"
#include "bso/point_bosses.h"
#include "message/address_text.h"

namespace marlowen::bso {

// One pass of runPass, its steps in the order it runs them: the entries and their records read,
// each line's destinations worked out, each node visited under its busy flag, what was left
// out reported, the records extended, the entries all sent emptied.
struct Pass {
  System& system;
  const BsoOptions& options;
  const RunSettings& settings;
  PassMode mode;
  std::ostream& out;
  std::ostream& err;
  std::vector<EntryWork>& entries;
  PassTotals totals;
  std::int64_t now = 0;  // seconds since 1970
  // Folders whose list of names changed (a published flow file, a new folder): flushed
  // before any record says that a line is there.
  std::set<std::string> foldersToFlush;

  // pass_plan.cc
  void readEntries();
  void planLines();
  void planLine(EntryWork& entry, std::size_t index, const PointBosses& bosses);
  // pass_visit.cc
  void visitNodes();
  void visitNode(const std::string& busyFlag, const std::vector<TargetRef>& refs);
  // pass_finish.cc
  void reportWaiting();
  void writeRecords();
  void emptyFinishedEntries();
  void keepLeftOutLines(const std::vector<EntryWork*>& finished);

  LineTarget& targetOf(const TargetRef& ref) {
    return entries[ref.entry].work[ref.line].targets[ref.target];
  }
};

// "2:345/6" for a node, as sysops write it; "2:345/6.3" for a point.
inline std::string nodeText(const NetAddress& address) {
  std::string text = formatAddress(address);
  if (address.point == 0) {
    text.resize(text.size() - 2);
  }
  return text;
}

}  // namespace marlowen::bso
