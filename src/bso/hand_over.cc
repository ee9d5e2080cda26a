#include "bso/hand_over.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "bso/busy_flag.h"
#include "bso/flow_file.h"
#include "bso/point_bosses.h"
#include "bso/status.h"
#include "message/address_text.h"
#include "queue/queue_entry.h"

namespace marlowen::bso {
namespace {

// How long a line waits for its file to come back before it is set aside: long enough for a
// folder that is away for a night (a share, a disk being changed), short enough not to hold
// the other files of its entry for days.
// In the queue folder: the lines left out of entries since emptied.
constexpr std::string_view leftOutFileName = "marlowen-bso.left-out";

constexpr std::int64_t missingGraceSeconds = std::int64_t{24} * 60 * 60;

std::int64_t secondsOf(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::string nodeText(const NetAddress& address) {
  std::string text = formatAddress(address);
  if (address.point == 0) {
    text.resize(text.size() - 2);  // "2:345/6", as sysops write a node
  }
  return text;
}

bool hasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) < 0x20; });
}

const char* meaning(const RunError& error) {
  return error.what();
}

struct Pass {
  System& system;
  const BsoOptions& options;
  const RunSettings& settings;
  PassMode mode;
  std::ostream& out;
  std::ostream& err;
  std::vector<EntryWork>& entries;
  PassTotals totals;
  std::int64_t now = 0;
  std::set<std::string> foldersToFlush;

  void readEntries();
  void planLines();
  void planLine(EntryWork& entry, std::size_t index, const PointBosses& bosses);
  void visitNodes();
  void visitNode(const std::string& busyFlag, const std::vector<TargetRef>& refs);
  void writeRecords();
  void emptyFinishedEntries();
  void keepLeftOutLines(const std::vector<EntryWork*>& finished);
  void reportWaiting();

  LineTarget& targetOf(const TargetRef& ref) {
    return entries[ref.entry].work[ref.line].targets[ref.target];
  }
};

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
      err << "marlowen-bso: " << entry.path << ": cannot be read (" << meaning(error)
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

void Pass::visitNodes() {
  // By busy flag: each node (or point) visited once, in a fixed order.
  std::map<std::string, std::vector<TargetRef>> nodes;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    for (std::size_t l = 0; l < entries[e].work.size(); ++l) {
      const std::vector<LineTarget>& targets = entries[e].work[l].targets;
      for (std::size_t t = 0; t < targets.size(); ++t) {
        const LineTarget& target = targets[t];
        if (target.node.folder.empty()) {
          // Known from the record alone: its flow file's folder holds its busy flag.
          const std::size_t dot = target.flowFile.rfind('.');
          nodes[target.flowFile.substr(0, dot) + ".bsy"].push_back({e, l, t});
        } else if (target.handedBefore || mode == PassMode::handOver) {
          nodes[target.node.busyFlag()].push_back({e, l, t});
        }
      }
    }
  }
  for (const auto& [busyFlag, refs] : nodes) {
    if (system.breakRequested()) {
      totals.interrupted = true;
      return;
    }
    visitNode(busyFlag, refs);
  }
}

void Pass::visitNode(const std::string& busyFlagPath, const std::vector<TargetRef>& refs) {
  const LineTarget& first = targetOf(refs.front());
  const std::string who = first.node.folder.empty() ? busyFlagPath : nodeText(first.node.address);
  const bool toHand = std::any_of(refs.begin(), refs.end(), [this](const TargetRef& ref) {
    return !targetOf(ref).handedBefore;
  });
  std::map<std::string, FlowFile> flows;
  BusyFlag busy(system, busyFlagPath);
  try {
    bool folderThere = true;
    if (mode != PassMode::status) {
      if (toHand) {
        // Made as the mailer expects them: the other zone's folder, the boss's point folder.
        const FlowNode& node = first.node;
        if (node.address.zone != options.address.zone &&
            !system.modifiedTime(node.zoneFolder).has_value()) {
          system.createFolder(node.zoneFolder);
          foldersToFlush.insert(node.zoneFolder + "/..");
        }
        if (node.folder != node.zoneFolder && !system.modifiedTime(node.folder).has_value()) {
          system.createFolder(node.folder);
          foldersToFlush.insert(node.zoneFolder);
        }
      }
      try {
        const BusyFlag::Outcome outcome =
            busy.take(std::chrono::duration_cast<std::chrono::seconds>(options.staleBusyAge));
        if (outcome == BusyFlag::Outcome::busy) {
          out << who << ": busy (" << busyFlagPath << "), left for the next run\n";
          return;
        }
        if (outcome == BusyFlag::Outcome::takenFromStale) {
          out << who << ": busy flag " << busyFlagPath << " was stale, taken over\n";
        }
      } catch (const RunError& error) {
        // No folder, so no flow file: nothing of this node stands in the outbound.
        if (error.number() != ErrorNumber::pathNotFound || toHand) {
          throw;
        }
        folderThere = false;
      }
    }
    for (const TargetRef& ref : refs) {
      const LineTarget& target = targetOf(ref);
      if (!flows.contains(target.flowFile)) {
        flows[target.flowFile] = folderThere ? readFlowFile(system, target.flowFile) : FlowFile{};
      }
    }
    for (const TargetRef& ref : refs) {
      LineTarget& target = targetOf(ref);
      FlowFile& flow = flows[target.flowFile];
      if (target.handedBefore) {
        target.seen =
            flow.isLive(target.flowLine) ? LineTarget::Seen::live : LineTarget::Seen::gone;
        continue;
      }
      if (mode != PassMode::handOver) {
        continue;
      }
      // Never a second live line for one file: binkd would offer it twice.
      if (!flow.isLive(target.flowLine)) {
        flow.added.append(target.flowLine).append(system.textLineEnd());
        flow.livePaths.insert(target.flowLine);
      }
      target.handedNow = true;
    }
    for (auto& [path, flow] : flows) {
      if (flow.added.empty()) {
        continue;
      }
      const bool wasThere = flow.exists;
      writeAddedLines(system, flow);
      if (!wasThere) {
        foldersToFlush.insert(first.node.folder);
      }
      out << who << ": " << std::count(flow.added.begin(), flow.added.end(), '\n')
          << " file(s) handed over in " << path << "\n";
    }
    if (mode != PassMode::status && folderThere) {
      busy.release();
    }
  } catch (const RunError& error) {
    err << "marlowen-bso: " << who << ": " << meaning(error) << "; left as it was\n";
    totals.someLeft = true;
    for (const TargetRef& ref : refs) {
      targetOf(ref).handedNow = false;
      targetOf(ref).seen = LineTarget::Seen::notLooked;
    }
  }
}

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
      err << "marlowen-bso: " << entry.recordPath << ": " << meaning(error)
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
      err << "marlowen-bso: " << entry->path << ": cannot be emptied (" << meaning(error) << ")\n";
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

}  // namespace

bool EntryWork::allDealtWith() const {
  if (lines.empty()) {
    return false;
  }
  for (const LineWork& line : work) {
    if (!line.setAside.empty()) {
      continue;
    }
    if (line.holdup != Holdup::none || line.targets.empty()) {
      return false;
    }
    for (const LineTarget& target : line.targets) {
      if (!target.handedBefore || target.seen != LineTarget::Seen::gone) {
        return false;
      }
    }
  }
  return true;
}

PassTotals runPass(System& system, const BsoOptions& options, const RunSettings& settings,
                   PassMode mode, std::ostream& out, std::ostream& err,
                   std::vector<EntryWork>& entries) {
  Pass pass{system, options, settings, mode, out, err, entries, {}, 0, {}};
  pass.now = secondsOf(system.wallClock());
  pass.readEntries();
  pass.planLines();
  pass.visitNodes();
  if (mode == PassMode::status) {
    return pass.totals;
  }
  pass.reportWaiting();
  pass.writeRecords();
  if (!pass.totals.interrupted) {
    pass.emptyFinishedEntries();
  }
  return pass.totals;
}

}  // namespace marlowen::bso
