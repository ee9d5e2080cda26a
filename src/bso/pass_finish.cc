// After the visits: what waits and what was left out reported, the records extended, and the
// entries whose lines are all sent emptied.
#include <algorithm>
#include <memory>

#include "bso/pass.h"
#include "bso/status.h"
#include "queue/queue_entry.h"

namespace marlowen::bso {
namespace {

// In the queue folder: the lines left out of entries since emptied.
constexpr std::string_view leftOutFileName = "marlowen-bso.left-out";

}  // namespace

void Pass::writeRecords() {
  for (const std::string& folder : foldersToFlush) {
    system.flushFolder(folder);
  }
  for (EntryWork& entry : entries) {
    if (entry.allDealtWith()) {
      continue;
    }
    for (std::size_t index = 0; index < entry.lines.size(); ++index) {
      for (const LineTarget& target : entry.work[index].targets) {
        if (target.handedNow) {
          ++totals.handed;
          entry.newItems.push_back({RecordItem::Kind::handed, now, entry.lines[index].offset,
                                    entry.lines[index].bytes, target.flowFile, target.flowLine});
        }
      }
    }
    try {
      appendToRecord(system, entry.recordPath, entry.newItems);
    } catch (const RunError& error) {
      err << "marlowen-bso: " << entry.recordPath << ": " << error.what()
          << "; its lines will be handed over again\n";
      totals.someLeft = true;
    }
  }
}

void Pass::emptyFinishedEntries() {
  std::vector<EntryWork*> finished;
  for (EntryWork& entry : entries) {
    if (entry.allDealtWith()) {
      finished.push_back(&entry);
    }
  }
  keepLeftOutLines(finished);
  // The records go first, and their deletes onto the disk: no record may outlive its entry's
  // lines, or it would speak for the lines marlowen writes into the entry afterwards.
  bool recordDeleted = false;
  for (EntryWork* entry : finished) {
    if (entry->recordExists) {
      static_cast<void>(system.deleteFile(entry->recordPath, NameCase::exact));
      recordDeleted = true;
    }
  }
  if (recordDeleted) {
    system.flushFolder(settings.queueDirectory + "\\");
  }
  for (EntryWork* entry : finished) {
    try {
      const std::unique_ptr<File> file =
          system.openFile(entry->path, OpenMode::updateOrRead, NameCase::exact);
      if (!file) {
        continue;
      }
      if (file->length() != static_cast<std::int64_t>(entry->bytes.size())) {
        continue;  // written to since it was read (a run without the lock): next run
      }
      file->setLength(0);
      file->close();
      ++totals.emptied;
      out << entry->name << ": all its files are sent, emptied\n";
    } catch (const RunError& error) {
      err << "marlowen-bso: " << entry->path << ": cannot be emptied (" << error.what() << ")\n";
      totals.someLeft = true;
    }
  }
}

// The lines an entry leaves out stand in the queue folder's left-out file once the entry is
// emptied (marlowen then deletes their messages), for the sysop to see what was never sent.
void Pass::keepLeftOutLines(const std::vector<EntryWork*>& finished) {
  std::string kept;
  for (const EntryWork* entry : finished) {
    for (std::size_t index = 0; index < entry->lines.size(); ++index) {
      if (entry->work[index].setAside.empty()) {
        continue;
      }
      std::string line = entry->lines[index].bytes;
      std::replace_if(
          line.begin(), line.end(),
          [](char byte) { return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F; }, '?');
      kept.append(formatTime(now))
          .append(" ")
          .append(entry->name)
          .append(": ")
          .append(entry->work[index].setAside)
          .append(": ")
          .append(line)
          .append(system.textLineEnd());
    }
  }
  if (kept.empty()) {
    return;
  }
  std::string path;
  assignQueueEntryPath(path, settings.queueDirectory, leftOutFileName);
  const std::unique_ptr<File> file =
      system.openFile(path, OpenMode::updateOrCreate, NameCase::exact);
  file->append(kept);
  file->close();
}

void Pass::reportWaiting() {
  for (const EntryWork& entry : entries) {
    for (std::size_t index = 0; index < entry.lines.size(); ++index) {
      const LineWork& work = entry.work[index];
      const EntryLine& line = entry.lines[index];
      if (!work.setAside.empty()) {
        ++totals.setAside;
        out << entry.name << ": line at byte " << line.offset << " left out: " << work.setAside
            << "\n";
        continue;
      }
      for (const LineTarget& target : work.targets) {
        if (target.seen == LineTarget::Seen::gone) {
          ++totals.sent;
        }
      }
      if (work.holdup == Holdup::bossUnknown) {
        ++totals.waiting;
        out << entry.name << ": " << line.attachedPath << " waits: no message tells the boss of "
            << "point " << entry.destination.address.point << "\n";
      } else if (work.holdup == Holdup::fileMissing) {
        ++totals.waiting;
        out << entry.name << ": " << line.attachedPath << " waits: file not found\n";
      }
    }
  }
}

}  // namespace marlowen::bso
