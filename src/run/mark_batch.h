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
// every entry their lines went to, side by side. A stop before the marks only makes the next
// run convert those messages again.
class MarkBatch {
 public:
  // The marks that may wait: a run stopped dead converts at most this many messages again
  // next time. A commit costs about a tenth of a millisecond per entry it flushes (60-100 ms
  // for 1,000 entries on ext4), a message about 40 us of work: so a batch must be large to
  // make the flushes cheap. Converting 10,000 messages to 1,000 entries measured 1.36x the
  // run without flushes in one batch, 1.79x in batches of 4,096.
  static constexpr std::size_t messageLimit = 10000;
  // And the longest a mark waits: a kill makes the next run convert again at most the messages
  // of this much work (or of a full batch). A whole run of 10,000 messages takes about 0.3 s,
  // so a run of that size commits once, at its end, as before.
  static constexpr std::chrono::milliseconds timeLimit{500};

  explicit MarkBatch(System& system) : system_(system) {}

  // A message's lines went to the entry `entryPath` (a new entry's name must reach the disk
  // too).
  void linesWritten(const std::string& entryPath);
  // The message's mark waits for the next commit; a full batch, or one whose first mark has
  // waited timeLimit, commits at once.
  void markWhenOnDisk(const std::string& messageFileName);
  // Forces every entry written to onto the disk, with the names of its folder, then writes
  // the waiting marks. Empty afterwards, whatever happens; a failure leaves the marks not yet
  // written unwritten (their messages are converted again next run). Nothing waiting: nothing
  // is flushed.
  void commit();

 private:
  System& system_;
  std::set<std::string> entries_;
  std::set<std::string> folders_;
  std::vector<std::string> messages_;
  std::chrono::steady_clock::time_point firstWaiting_;
};

}  // namespace marlowen
