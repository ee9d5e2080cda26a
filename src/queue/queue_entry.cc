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
  std::string bytesFromWritePosition;  // what the new line overwrites, to put back on failure
};

EntryForAppending openForAppending(System& system, const std::string& path) {
  EntryForAppending entry;
  entry.file = system.openFile(path, OpenMode::updateOrCreate, NameCase::exact);
  entry.formerLength = entry.file->length();
  entry.writePosition = entry.formerLength;
  if (entry.formerLength > 0) {
    const std::int64_t windowStart = std::max<std::int64_t>(0, entry.formerLength - ctrlZWindow);
    const std::string window =
        entry.file->readAt(windowStart, static_cast<std::size_t>(entry.formerLength - windowStart));
    const std::size_t ctrlZ = window.find('\x1A');
    if (ctrlZ != std::string::npos) {
      entry.writePosition = windowStart + static_cast<std::int64_t>(ctrlZ);
      entry.bytesFromWritePosition = window.substr(ctrlZ);
    }
  }
  return entry;
}

// Puts the entry back as it was before a failed write, as far as the system lets it: first
// its length, so that no part of the new line stays even when the second step fails too.
void restoreEntry(EntryForAppending& entry) {
  try {
    entry.file->setLength(entry.formerLength);
  } catch (const RunError&) {
    // The first failure is the one to report.
  }
  try {
    if (!entry.bytesFromWritePosition.empty()) {
      entry.file->writeAt(entry.writePosition, entry.bytesFromWritePosition);
    }
  } catch (const RunError&) {
    // As above.
  }
}

// The clean-up's deletes: a file that is already gone is no failure.
void deletePassingOverMissingFile(System& system, std::string_view path, NameCase nameCase) {
  static_cast<void>(system.deleteFile(path, nameCase));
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

std::string queueEntryPath(std::string_view queueDirectory, std::string_view queueName) {
  std::string path(queueDirectory);
  path += '\\';
  path += queueName;
  return path;
}

void appendQueueLine(System& system, std::string_view queueDirectory, std::string_view queueName,
                     std::string_view flavour, std::string_view attachedPath,
                     std::string_view attachedName) {
  std::string line;
  line.reserve(flavour.size() + attachedPath.size() + attachedName.size() + 3);
  line.append(flavour).append(attachedPath).append(" ").append(attachedName).append("\r\n");

  EntryForAppending entry = openForAppending(system, queueEntryPath(queueDirectory, queueName));
  try {
    entry.file->writeAt(entry.writePosition, line);
  } catch (const RunError&) {
    restoreEntry(entry);
    throw;
  }
  // Written over a Ctrl-Z: what stood after the old end must not turn into a corrupt line.
  const std::int64_t lineEnd = entry.writePosition + static_cast<std::int64_t>(line.size());
  if (lineEnd < entry.formerLength) {
    entry.file->setLength(lineEnd);
  }
}

void cleanUpConvertedMessage(System& system, std::string_view queueDirectory,
                             std::string_view queueName, std::string_view messageFileName,
                             std::string_view deleteSuffix, std::string_view attachedPath) {
  const std::string entryPath = queueEntryPath(queueDirectory, queueName);
  // Opened as for appending, so a missing entry is created by this look (and deleted below with
  // the rest), and a read-only one or a missing queue directory stops the run.
  if (system.openFile(entryPath, OpenMode::updateOrCreate, NameCase::exact)->length() != 0) {
    return;  // The mailer still has lines to send; look again next run.
  }
  deletePassingOverMissingFile(system, entryPath, NameCase::exact);
  // The working directory is the mail directory, so the bare name finds the message even when
  // the mail directory was given as a relative path.
  deletePassingOverMissingFile(system, messageFileName, NameCase::exact);
  const std::size_t suffixLength = std::min<std::size_t>(4, attachedPath.size());
  if (upperCase(attachedPath.substr(attachedPath.size() - suffixLength)) == deleteSuffix) {
    deletePassingOverMissingFile(system, attachedPath, NameCase::anyCase);
  }
}

}  // namespace marlowen
