#include "run/convert_message.h"

#include <string>
#include <utility>
#include <vector>

#include "common/error_number.h"
#include "common/text_to_number.h"
#include "message/kludge_scan.h"
#include "queue/queue_entry.h"
#include "queue/queue_name.h"
#include "run/shown_name.h"

namespace marlowen {
namespace {

std::int16_t partOrDefault(std::string_view partText, std::int16_t fallback) {
  return partText.empty() ? fallback : textToNumber(partText);
}

// Subject word k counted from the end, as written, into `file`, with the name after its last
// backslash.
void takeAttachedFile(RunState& run, int wordFromEnd, AttachedFile& file) {
  assignReversed(file.attachedPath, run.sharedWords.word[static_cast<std::size_t>(wordFromEnd)]);
  splitPath(file.attachedPath, run.pathWords);
  file.attachedName = run.pathWords.word[static_cast<std::size_t>(run.pathWords.count)];
}

}  // namespace

NetAddress completeAddress(const AddressPartTexts& texts, std::int16_t defaultZone,
                           std::int16_t headerNet, std::int16_t headerNode) {
  NetAddress address;
  address.zone = partOrDefault(texts.zone, defaultZone);
  address.net = partOrDefault(texts.net, headerNet);
  address.node = partOrDefault(texts.node, headerNode);
  address.point = partOrDefault(texts.point, 0);
  return address;
}

void convertMessage(RunState& run, const std::function<void()>& markAsConverted) {
  const RunSettings& settings = run.settings;
  const StoredMessageHeader& header = run.header;

  run.originTexts = {};
  run.destinationTexts = {};
  scanKludgeLines(run.messageText, run.destinationTexts, run.originTexts, run.sharedWords);
  run.originAddress =
      completeAddress(run.originTexts, settings.defaultZone, header.origNet, header.origNode);
  run.destinationAddress =
      completeAddress(run.destinationTexts, settings.defaultZone, header.destNet, header.destNode);

  const std::string entryName = queueName(run.destinationAddress);
  const std::string_view flavour = flavourText(header.attribute);
  const bool converted = header.attribute == convertedMark;
  if (!converted) {
    run.console.write("From: ");
    run.console.write(formatAddress(run.originAddress));
    run.console.write("       To: ");
    run.console.write(formatAddress(run.destinationAddress));
    run.console.lineEnd();
  }

  // The subject ends at its first NUL; reversed, its first word is the last file named.
  assignReversed(run.reversedSubject, beforeFirstNul(header.subject));
  splitAtBlanks(run.reversedSubject, run.sharedWords);
  assignQueueEntryPath(run.entryPath, settings.queueDirectory, entryName);
  const std::string& entryPath = run.entryPath;
  if (converted) {
    if (run.sharedWords.count > 0) {
      AttachedFile& lastFile = run.attachedFiles.front();
      takeAttachedFile(run, 1, lastFile);
      cleanUpConvertedMessage(run.system, entryPath, run.messageFileName, settings.deleteSuffix,
                              lastFile.attachedPath, run.waitingEntries);
      return;
    }
  } else {
    // Every name is worked out before the first line is written, so a subject that fails
    // writes nothing, and does not add the same lines again at every run.
    const auto fileCount = static_cast<std::size_t>(run.sharedWords.count);
    for (std::size_t index = 0; index < fileCount; ++index) {
      AttachedFile& file = run.attachedFiles[index];
      takeAttachedFile(run, static_cast<int>(index) + 1, file);
      // The next line would be written over a Ctrl-Z in this one, taking it for the entry's end.
      if (file.attachedPath.find('\x1A') != std::string::npos) {
        throw RunError(ErrorNumber::illegalFunctionCall);
      }
    }
    for (std::size_t index = 0; index < fileCount; ++index) {
      const AttachedFile& file = run.attachedFiles[index];
      appendQueueLine(run.system, entryPath, flavour, file.attachedPath, file.attachedName);
    }
    if (fileCount > 0) {
      run.pendingMarks.linesWritten(entryPath);
    }
    markAsConverted();
  }

  std::string& line = run.consoleLine;
  line.assign(settings.mailDirectory).append("\\");
  appendShownName(line, run.messageFileName);
  line.append("-->").append(entryPath);
  run.console.write(line);
  run.console.lineEnd();
}

}  // namespace marlowen
