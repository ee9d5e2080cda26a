#pragma once

#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "common/system.h"

namespace marlowen {

// The converted marks of new messages whose queue lines are written but perhaps not yet on
// disk. A mark may only reach the disk after the lines it stands for: otherwise a power cut
// could keep the mark and lose the lines, and the next run would take the message for sent
// and delete it. So the marks wait, and a commit writes them all after one flush that covers
// every entry their lines went to. A stop before the marks only makes the next
// run convert those messages again.
class MarkBatch {
 public:
  // The marks that may wait: a run stopped dead converts at most this many messages again
  // next time. A flush costs far more than a message's work, so a batch must be large to make
  // the flushes cheap (bench/README.md).
  static constexpr std::size_t messageLimit = 10000;
  // And how long the first mark of a batch waits before the batch is committed, looked at
  // before every message (commitWhenDue): with one message's work added, the longest a mark
  // waits, and so the work a kill makes the next run do again.
  static constexpr std::chrono::milliseconds timeLimit{500};

  explicit MarkBatch(System& system) : system_(system) {}

  // A message's lines went to the entry `entryPath` (a new entry's name must reach the disk
  // too).
  void linesWritten(const std::string& entryPath);
  // The message's mark waits for the next commit; a full batch, or one whose first mark has
  // waited timeLimit, commits at once.
  void markWhenOnDisk(const FileAtName& message);
  // Commits when the first mark has waited timeLimit: asked before every message, whatever the
  // run does with it, so that no mark waits longer than that and one message's work.
  void commitWhenDue();
  // Forces every entry written to onto the disk, with the names of its folder, then writes
  // the waiting marks. Empty afterwards, whatever happens; a failure leaves the marks not yet
  // written unwritten (their messages are converted again next run). Nothing waiting: nothing
  // is flushed.
  void commit();

 private:
  System& system_;
  std::set<std::string> entries_;
  std::set<std::string> folders_;
  std::vector<FileAtName> messages_;
  std::chrono::steady_clock::time_point firstWaiting_;
};

}  // namespace marlowen
