#include "queue/queue_entry.h"

#include <algorithm>
#include <memory>

#include "common/error_number.h"
#include "common/upper_case.h"
#include "message/stored_message.h"

namespace marlowen {
namespace {

// A mailer that ends its entries with Ctrl-Z is continued from the Ctrl-Z on, so the mailer
// sees the new lines; only the last 256 bytes are looked at.
constexpr std::int64_t ctrlZWindow = 256;

struct EntryForAppending {
  std::unique_ptr<File> file;
  std::int64_t formerLength = 0;
  std::int64_t writePosition = 0;
  std::int64_t windowStart = 0;        // where the look for a Ctrl-Z began
  std::string bytesFromWritePosition;  // what the new line overwrites, to put back on failure
  // What the bytes before the write position lack of a line end: "" (none, or they end in
  // LF), "\n" after a CR, else "\r\n".
  std::string_view lineEndMissing;
};

std::string_view lineEndAfter(char lastByte) {
  return lastByte == '\n' ? "" : lastByte == '\r' ? "\n" : "\r\n";
}

EntryForAppending openForAppending(System& system, const std::string& path) {
  EntryForAppending entry;
  entry.file = system.openFile(path, OpenMode::appendOrCreate, NameCase::exact);
  entry.formerLength = entry.file->length();
  entry.writePosition = entry.formerLength;
  if (entry.formerLength > 0) {
    entry.windowStart = std::max<std::int64_t>(0, entry.formerLength - ctrlZWindow);
    const std::string window = entry.file->readAt(
        entry.windowStart, static_cast<std::size_t>(entry.formerLength - entry.windowStart));
    const std::size_t ctrlZ = window.find('\x1A');
    std::size_t end = window.size();
    if (ctrlZ != std::string::npos) {
      entry.writePosition = entry.windowStart + static_cast<std::int64_t>(ctrlZ);
      entry.bytesFromWritePosition = window.substr(ctrlZ);
      end = ctrlZ;
    }
    if (end > 0) {
      entry.lineEndMissing = lineEndAfter(window[end - 1]);
    } else if (entry.writePosition > 0) {
      entry.lineEndMissing = lineEndAfter(entry.file->readAt(entry.writePosition - 1, 1).at(0));
    }
  }
  return entry;
}

// Puts the entry back as it was when the line is not written whole: armed until dismissed.
class PutBackUnlessWritten {
 public:
  explicit PutBackUnlessWritten(EntryForAppending& entry) : entry_(entry) {}
  ~PutBackUnlessWritten() {
    if (!written_) {
      entry_.file->putBack(entry_.writePosition, entry_.bytesFromWritePosition);
    }
  }
  PutBackUnlessWritten(const PutBackUnlessWritten&) = delete;
  PutBackUnlessWritten& operator=(const PutBackUnlessWritten&) = delete;
  void written() { written_ = true; }

 private:
  EntryForAppending& entry_;
  bool written_ = false;
};

// True when the entry, cut to `newLength`, would hold a Ctrl-Z in its last 256 bytes before
// the one the new line is written over: the bytes that come into that window by the cut.
bool cutShowsOlderCtrlZ(EntryForAppending& entry, std::int64_t newLength) {
  const std::int64_t newWindowStart = std::max<std::int64_t>(0, newLength - ctrlZWindow);
  if (newWindowStart >= entry.windowStart) {
    return false;
  }
  const std::string uncovered = entry.file->readAt(
      newWindowStart, static_cast<std::size_t>(entry.windowStart - newWindowStart));
  return uncovered.find('\x1A') != std::string::npos;
}

}  // namespace

std::string_view flavourText(std::int16_t attribute) {
  const auto bits = static_cast<std::uint16_t>(attribute);
  if ((bits & holdBit) != 0) {
    return "H T ";
  }
  if ((bits & crashBit) != 0) {
    return "C T ";
  }
  return "N T ";
}

void assignQueueEntryPath(std::string& path, std::string_view queueDirectory,
                          std::string_view queueName) {
  path.assign(queueDirectory).append(1, '\\').append(queueName);
}

void appendQueueLine(System& system, const std::string& entryPath, std::string_view flavour,
                     std::string_view attachedPath, std::string_view attachedName) {
  EntryForAppending entry = openForAppending(system, entryPath);
  std::string line;
  line.reserve(flavour.size() + attachedPath.size() + attachedName.size() + 5);
  // A last line left without its line end (a torn write, another program) ends here, so that
  // the new line does not continue it: the mailer could read neither. A CR torn from its LF
  // gets only the LF, so that no line ends in a stray CR.
  line.append(entry.lineEndMissing)
      .append(flavour)
      .append(attachedPath)
      .append(" ")
      .append(attachedName)
      .append("\r\n");
  // Cut at its Ctrl-Z, the entry's last 256 bytes reach further back. An older Ctrl-Z there
  // would be taken for the end by the next line (or by this one after a stop), which would then
  // be written over this line and over the text before it: such an entry is not written to.
  if (entry.writePosition < entry.formerLength && cutShowsOlderCtrlZ(entry, entry.writePosition)) {
    throw RunError(ErrorNumber::pathFileAccessError);
  }
  // Over a Ctrl-Z the entry is cut there before the line is written: a stop in between leaves
  // it without the Ctrl-Z and without the line (the message is not marked yet, so the next run
  // writes the line). Cut afterwards, a stop before the cut would leave the dead bytes behind
  // the new line, and the next line would be glued to them. A refused cut (an append-only
  // entry) changed nothing, so there is nothing to put back yet.
  if (entry.writePosition < entry.formerLength) {
    entry.file->setLength(entry.writePosition);
  }
  PutBackUnlessWritten putBack(entry);
  // At the end as it stands now: under the run's lock that is the write position.
  entry.file->append(line);
  putBack.written();
  // A close that fails may mean the line never reached the entry: the message stays unmarked.
  entry.file->close();
}

void cleanUpConvertedMessage(System& system, const std::string& entryPath,
                             const FileAtName& messageFile, std::string_view deleteSuffix,
                             std::string_view attachedPath, WaitingEntries& waitingEntries) {
  if (waitingEntries.contains(entryPath)) {
    return;
  }
  // Opened as for appending, so a read-only entry or a missing queue directory stops the run;
  // a missing entry is created by the open, and so counts as empty.
  std::unique_ptr<File> entry =
      system.openFile(entryPath, OpenMode::updateOrCreate, NameCase::exact);
  const std::int64_t entryLength = entry->length();
  entry->close();
  if (entryLength != 0) {
    waitingEntries.insert(entryPath);
    return;  // The mailer still has lines to send; look again next run.
  }
  // Each delete says whether the file was there; one already gone is no failure.
  system.deleteFile(entryPath, NameCase::exact);
  // The working directory is the mail directory, so the bare name finds the message even when
  // the mail directory was given as a relative path. Another message written under the name
  // since it was read is no converted one: it is left for the next run.
  system.deleteFileRead(messageFile);
  const std::size_t suffixLength = std::min<std::size_t>(4, attachedPath.size());
  if (upperCase(attachedPath.substr(attachedPath.size() - suffixLength)) == deleteSuffix) {
    system.deleteFile(attachedPath, NameCase::anyCase);
  }
}

}  // namespace marlowen
