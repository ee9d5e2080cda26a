#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/system.h"

namespace marlowen::bso {

// What marlowen-bso remembers of one queue entry between runs, in a file beside it: the entry's
// name and ".bso". Each item names one line of the entry by its offset and its bytes, which
// marlowen never changes once written (it only appends, and a line it cuts at a Ctrl-Z was no
// line), so an item can only ever match the line it was written for.
//
//   handed  the line stands, with this path, in this flow file: written only after the flow
//           file holds it on disk, so an item never claims a line the mailer cannot see
//   missing the line's file was first found missing at this time
//
// The file is only ever appended to, one item a line, so a stop at any moment leaves the items
// before it whole and at most one torn last line, which is not read (and is ended before the
// next append). Losing items costs a line handed over once more, never one counted sent: an
// item only says that a line was handed over, and "sent" is that the flow file no longer holds
// it live. Before an entry is emptied its record is deleted and that delete put on disk, so
// that no record outlives the lines it speaks of: a stop in between leaves the entry's lines
// without a record, to be handed over once more. Runs take turns through the queue folder's
// lock, as marlowen's runs do; a run without that lock (a file system that has none) adds only
// items that are true, and repeated items change nothing.
struct RecordItem {
  enum class Kind { handed, missing };
  Kind kind = Kind::handed;
  std::int64_t time = 0;  // seconds since 1970
  std::int64_t offset = 0;
  std::string entryLine;
  std::string flowFile;  // handed only
  std::string flowLine;  // handed only: the path as it stands in the flow file
};

// The record's path: "\QUEUE\Q-00209L.006" -> "\QUEUE\Q-00209L.006.bso".
std::string recordPathOf(std::string_view entryPath);
// Whether a queue folder name is a record: "Q-00209L.006.bso".
bool isRecordName(std::string_view name);

// The items of the record at `path`; none when it is not there. Lines that are not whole
// items are passed over.
std::vector<RecordItem> readRecord(System& system, const std::string& path);
// Appends the items in one write, creating the record when it is missing.
void appendToRecord(System& system, const std::string& path, const std::vector<RecordItem>& items);

// One item as its line: fields separated by TAB, ended by LF. No field holds a TAB or a line
// end (queue lines with control bytes are not handed over, and paths with them neither).
std::string itemLine(const RecordItem& item);

}  // namespace marlowen::bso
