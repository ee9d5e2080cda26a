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

std::int16_t partOrDefault(const std::string& partText, std::int16_t fallback) {
  return partText.empty() ? fallback : textToNumber(partText);
}

NetAddress completeAddress(const AddressPartTexts& texts, std::int16_t defaultZone,
                           std::int16_t headerNet, std::int16_t headerNode) {
  NetAddress address;
  address.zone = partOrDefault(texts.zone, defaultZone);
  address.net = partOrDefault(texts.net, headerNet);
  address.node = partOrDefault(texts.node, headerNode);
  address.point = partOrDefault(texts.point, 0);
  return address;
}

struct AttachedFile {
  std::string attachedPath;
  std::string attachedName;
};

// Subject word k counted from the end, as written, with the name after its last backslash.
AttachedFile attachedFile(RunState& run, int wordFromEnd) {
  AttachedFile file;
  file.attachedPath = reverseText(run.sharedWords.word[static_cast<std::size_t>(wordFromEnd)]);
  splitPath(file.attachedPath, run.pathWords);
  file.attachedName = run.pathWords.word[static_cast<std::size_t>(run.pathWords.count)];
  return file;
}

}  // namespace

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
  splitAtBlanks(reverseText(beforeFirstNul(header.subject)), run.sharedWords);
  if (converted) {
    if (run.sharedWords.count > 0) {
      const AttachedFile lastFile = attachedFile(run, 1);
      cleanUpConvertedMessage(run.system, settings.queueDirectory, entryName, run.messageFileName,
                              settings.deleteSuffix, lastFile.attachedPath, run.waitingEntries);
      return;
    }
  } else {
    // Every name is worked out before the first line is written, so a subject that fails
    // writes nothing, and does not add the same lines again at every run.
    std::vector<AttachedFile> files;
    for (int word = 1; word <= run.sharedWords.count; ++word) {
      files.push_back(attachedFile(run, word));
      // The next line would be written over a Ctrl-Z in this one, taking it for the entry's end.
      if (files.back().attachedPath.find('\x1A') != std::string::npos) {
        throw RunError(ErrorNumber::illegalFunctionCall);
      }
    }
    for (const AttachedFile& file : files) {
      appendQueueLine(run.system, settings.queueDirectory, entryName, flavour, file.attachedPath,
                      file.attachedName);
    }
    if (!files.empty()) {
      run.pendingMarks.linesWritten(queueEntryPath(settings.queueDirectory, entryName));
    }
    markAsConverted();
  }

  std::string line = settings.mailDirectory + "\\";
  appendShownName(line, run.messageFileName);
  line += "-->" + queueEntryPath(settings.queueDirectory, entryName);
  run.console.write(line);
  run.console.lineEnd();
}

}  // namespace marlowen
