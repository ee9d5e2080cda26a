#pragma once

#include <array>
#include <string>

#include "common/net_address.h"
#include "common/system.h"
#include "message/address_text.h"
#include "message/stored_message.h"
#include "message/word_split.h"
#include "queue/queue_entry.h"
#include "run/mark_batch.h"
#include "run/run_locks.h"
#include "run/settings.h"

namespace marlowen {

// A file named in a message's subject: the path as written, and its name after the last
// backslash.
struct AttachedFile {
  std::string attachedPath;
  std::string attachedName;
};

// Everything one run works with: its settings, the word lists, and the message in hand.
struct RunState {
  explicit RunState(System& runOn)
      : system(runOn), console(runOn.console()), locks(runOn), pendingMarks(runOn) {}

  System& system;
  Console& console;
  RunLocks locks;
  RunSettings settings;
  WordList sharedWords;
  WordList pathWords;

  std::string messageFileName;
  // Which file was read at that name: only that file is marked or deleted.
  FileIdentity messageIdentity;
  // Storage reused from message to message: the bytes read from the message file, the text of
  // a console line being put together, the subject backwards and the entry's path.
  std::string messageBytes;
  std::string consoleLine;
  std::string reversedSubject;
  std::string entryPath;
  std::string queueFolderPath;  // the queue directory and a backslash
  // The files of the message in hand, subject word 1 (the last file named) first.
  std::array<AttachedFile, WordList::capacity> attachedFiles;
  StoredMessageHeader header;
  std::string_view messageText;  // in messageBytes
  AddressPartTexts originTexts;
  AddressPartTexts destinationTexts;
  NetAddress originAddress;
  NetAddress destinationAddress;
  // The marks of messages converted in this run that wait for their lines to be on disk.
  MarkBatch pendingMarks;
  // Entries found holding lines: their converted messages wait without another look.
  WaitingEntries waitingEntries;
  bool cleanUpStarted = false;

  int exitStatus = 0;
};

}  // namespace marlowen
