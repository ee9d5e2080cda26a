// The entries and their records read, and each line's destinations worked out.
#include <algorithm>
#include <memory>

#include "bso/flow_file.h"
#include "bso/pass.h"
#include "queue/queue_entry.h"

namespace marlowen::bso {
namespace {

// How long a line waits for its file to come back before it is set aside: long enough for a
// folder that is away for a night (a share, a disk being changed), short enough not to hold
// the other files of its entry for days.
constexpr std::int64_t missingGraceSeconds = std::int64_t{24} * 60 * 60;

bool hasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) < 0x20; });
}

}  // namespace

void Pass::readEntries() {
  const std::string& queue = settings.queueDirectory;
  const std::vector<std::string> names = system.listFolder(queue + "\\");
  std::set<std::string> entryNames;
  std::vector<std::string> recordNames;
  for (const std::string& name : names) {
    if (isRecordName(name)) {
      recordNames.push_back(name);
      continue;
    }
    const std::optional<QueueDestination> destination = destinationOfQueueName(name);
    if (!destination) {
      continue;
    }
    EntryWork entry;
    entry.name = name;
    assignQueueEntryPath(entry.path, queue, name);
    entry.recordPath = recordPathOf(entry.path);
    entry.destination = *destination;
    try {
      const std::unique_ptr<File> file =
          system.openFile(entry.path, OpenMode::updateOrRead, NameCase::exact);
      if (!file) {
        continue;  // emptied and deleted by marlowen since the listing
      }
      entry.bytes = readWhole(*file);
      entry.modified = system.modifiedTime(entry.path);
      entry.record = readRecord(system, entry.recordPath);
    } catch (const RunError& error) {
      err << "marlowen-bso: " << entry.path << ": cannot be read (" << error.what()
          << "), left as it is\n";
      totals.someLeft = true;
      entryNames.insert(name);  // its record stays for the next run
      continue;
    }
    if (entry.bytes.empty()) {
      continue;  // emptied: marlowen deletes it and its messages
    }
    entryNames.insert(name);
    entries.push_back(std::move(entry));
  }
  // A record whose entry is gone or empty speaks of lines that are no more.
  if (mode == PassMode::status) {
    return;
  }
  for (const std::string& recordName : recordNames) {
    const std::string entryName = recordName.substr(0, recordName.size() - 4);
    if (!entryNames.contains(entryName)) {
      std::string path;
      assignQueueEntryPath(path, queue, recordName);
      static_cast<void>(system.deleteFile(path, NameCase::exact));
    }
  }
  for (EntryWork& entry : entries) {
    entry.recordExists =
        std::find(recordNames.begin(), recordNames.end(), entry.name + ".bso") != recordNames.end();
  }
}

void Pass::planLines() {
  PointBosses bosses;
  const bool pointLines = std::any_of(entries.begin(), entries.end(), [](const EntryWork& entry) {
    return entry.destination.pointOnly;
  });
  if (pointLines) {
    bosses.readMessages(system, settings);
  }
  for (EntryWork& entry : entries) {
    entry.lines = splitEntryLines(entry.bytes);
    for (std::size_t index = 0; index < entry.record.size(); ++index) {
      entry.recordByOffset.emplace(entry.record[index].offset, index);
    }
    entry.work.resize(entry.lines.size());
    for (std::size_t index = 0; index < entry.lines.size(); ++index) {
      planLine(entry, index, bosses);
    }
  }
}

void Pass::planLine(EntryWork& entry, std::size_t index, const PointBosses& bosses) {
  const EntryLine& line = entry.lines[index];
  LineWork& work = entry.work[index];
  if (line.form == LineForm::torn) {
    work.setAside = "torn line (a write cut short), not a file to send";
    return;
  }
  if (line.form == LineForm::junk) {
    work.setAside = "not a queue line";
    return;
  }
  // The items written for this very line: at its offset, with its bytes.
  std::vector<const RecordItem*> items;
  const auto [first, last] = entry.recordByOffset.equal_range(line.offset);
  for (auto item = first; item != last; ++item) {
    if (entry.record[item->second].entryLine == line.bytes) {
      items.push_back(&entry.record[item->second]);
    }
  }
  std::sort(items.begin(), items.end());
  std::vector<NetAddress> destinations;
  if (entry.destination.pointOnly) {
    destinations = bosses.bossesOf(entry.destination.address.point, line.attachedPath);
    // The messages are gone, but the line was handed over before: look there.
    for (const RecordItem* item : items) {
      if (destinations.empty() && item->kind == RecordItem::Kind::handed) {
        LineTarget target;
        target.flowFile = item->flowFile;
        target.flowLine = item->flowLine;
        target.handedBefore = true;
        target.handedAt = item->time;
        work.targets.push_back(target);
      }
    }
    if (destinations.empty() && work.targets.empty()) {
      work.holdup = Holdup::bossUnknown;
      return;
    }
  } else {
    destinations.push_back(entry.destination.address);
  }
  std::optional<std::optional<std::string>> realPath;
  for (const NetAddress& destination : destinations) {
    LineTarget target;
    target.node = flowNodeOf(options.outbound, options.address.zone, destination);
    target.flowFile = target.node.flowFile(line.flavour);
    for (const RecordItem* item : items) {
      if (item->kind == RecordItem::Kind::handed && item->flowFile == target.flowFile) {
        target.handedBefore = true;
        target.handedAt = item->time;
        target.flowLine = item->flowLine;
      }
    }
    if (!target.handedBefore) {
      if (!realPath) {
        realPath = system.realPath(line.attachedPath);
      }
      if (!*realPath) {
        work.holdup = Holdup::fileMissing;
        continue;
      }
      if (hasControlByte(**realPath)) {
        work.setAside = "its file's path cannot stand on a line of a flow file";
        work.targets.clear();
        return;
      }
      target.flowLine = **realPath;
    }
    work.targets.push_back(std::move(target));
  }
  if (work.holdup == Holdup::fileMissing) {
    std::int64_t since = now;
    for (const RecordItem* item : items) {
      if (item->kind == RecordItem::Kind::missing) {
        since = std::min(since, item->time);
      }
    }
    if (since == now) {
      entry.newItems.push_back({RecordItem::Kind::missing, now, line.offset, line.bytes, "", ""});
    }
    work.missingSince = since;
    if (now - since >= missingGraceSeconds) {
      work.setAside = "its file " + line.attachedPath + " has not been there for 24 hours";
      work.targets.clear();
    }
  }
}

}  // namespace marlowen::bso
