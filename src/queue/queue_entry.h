#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/system.h"

namespace marlowen {

// "N T ", "C T " (crash, 0x0002) or "H T " (hold, 0x0200, which wins over crash).
std::string_view flavourText(std::int16_t attribute);

// The entry's path into `path`, whose storage is kept: the queue directory, a backslash and the
// queue name.
void assignQueueEntryPath(std::string& path, std::string_view queueDirectory,
                          std::string_view queueName);

// Appends flavour, path, blank, name and CR LF to the entry at `entryPath` (assignQueueEntryPath),
// in one write, creating the entry when it is missing. A failed write leaves the entry as it was.
void appendQueueLine(System& system, const std::string& entryPath, std::string_view flavour,
                     std::string_view attachedPath, std::string_view attachedName);

// The entries this run has found holding lines. They hold lines for the rest of the run (the
// program never empties an entry, only the mailer does, between runs), so the other messages
// waiting on one need no second look at it.
using WaitingEntries = std::unordered_set<std::string>;

// Once the mailer has emptied or removed the entry at `entryPath` (assignQueueEntryPath): deletes
// it, the message file (by its bare name in the working directory, when it is still the file
// read there) and, when the last four
// characters of `attachedPath` upper-cased are `deleteSuffix`, the attached file. A file already
// gone is passed over.
void cleanUpConvertedMessage(System& system, const std::string& entryPath,
                             const FileAtName& messageFile, std::string_view deleteSuffix,
                             std::string_view attachedPath, WaitingEntries& waitingEntries);

}  // namespace marlowen
