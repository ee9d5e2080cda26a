#include "run/scan_loop.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/error_number.h"
#include "common/upper_case.h"
#include "message/stored_message.h"
#include "run/convert_message.h"
#include "run/shown_name.h"

namespace marlowen {
namespace {

// A line that the next output overwrites.
void showSkipLine(RunState& run) {
  const int row = run.console.cursorRow();
  std::string& line = run.consoleLine;
  line.assign("Skipping ");
  appendShownName(line, run.messageFileName);
  line += "      ";
  run.console.write(line);
  run.console.lineEnd();
  run.console.moveCursor(row, 1);
  run.console.hideCursor();
}

bool isLocal(std::int16_t attribute) {
  return (static_cast<std::uint16_t>(attribute) & localBit) != 0;
}

// Whether the message's subject names a file, so that its handling reads or writes the queue.
bool namesAFile(std::string_view subject) {
  return beforeFirstNul(subject).find_first_not_of(' ') != std::string_view::npos;
}

enum class Handled { done, mailFolderLetGo };

Handled handleMessage(RunState& run) {
  auto message = StoredMessageFile::openMessage(run.system, run.messageFileName, run.messageBytes);
  // Gone since the listing: nothing to do, and nothing is created in its place.
  if (!message) {
    showSkipLine(run);
    return Handled::done;
  }
  const auto passOver = [&] {
    message->closeMessage();
    showSkipLine(run);
  };
  if (!senderMatches(message->readFromName(), run.settings.senderFilter)) {
    passOver();
    return Handled::done;
  }
  message->readRestOfHeader(run.header);
  // Tossers clear the Local bit on mail from elsewhere: only mail written on this system may
  // have its files sent or deleted. Looked at before the text, so that such a message cannot
  // stop the run by its length.
  if (!isLocal(run.header.attribute)) {
    passOver();
    return Handled::done;
  }
  // Another run may be writing to the queue folder: this run waits for it before it uses the
  // folder. The message read before the wait is read again if the mail folder was let go.
  if (namesAFile(run.header.subject) && !run.locks.queueFolderTried()) {
    // Marks of messages before it (that name no file) are written first: the mail folder may
    // be let go meanwhile, and another run would convert them again.
    run.pendingMarks.commit();
    if (run.locks.lockQueueFolder(run.queueFolderPath) == QueueLockOutcome::mailFolderLetGo) {
      message->closeMessage();
      return Handled::mailFolderLetGo;
    }
  }
  run.messageText = message->readMessageText();
  const WriteAccess access = message->writeAccess();
  // Deleted by another program since it was opened: as if the listing had not held it.
  if (access == WriteAccess::vanished) {
    passOver();
    return Handled::done;
  }
  if (access != WriteAccess::granted) {
    throw RunError(writeRefusalOf(access));
  }
  run.messageIdentity = message->identity();
  if (run.header.attribute == convertedMark) {
    // Its mark already reads 0xFFFF: writing it again would change nothing but its time.
    message->closeMessage();
    // The marks of the new messages before it are written before the first clean-up: a run
    // may clean up for a long time, and a kill meanwhile would send their files again.
    if (!run.cleanUpStarted) {
      run.cleanUpStarted = true;
      run.pendingMarks.commit();
    }
    convertMessage(run, [] {});
    return Handled::done;
  }
  message->closeMessage();
  // A new message is marked only once all its lines are in the queue, and on disk: a run that
  // stops half-way converts it again next time rather than never sending its files.
  convertMessage(run, [&run] {
    run.pendingMarks.markWhenOnDisk({run.messageFileName, run.messageIdentity});
  });
  return Handled::done;
}

// After the mail folder was let go, at the message at `next`: the names of the listing from
// there on that are still in the folder. Another run may have deleted messages meanwhile (they
// are not looked for, as a listing made now would not hold them) or converted them (they are
// read afresh when their turn comes, and found marked). The messages before `next` did not use
// the queue folder; their marks were written before the mail folder was let go.
void keepListedNamesStillThere(std::vector<std::string>& names, std::size_t next,
                               const std::vector<std::string>& stillThere) {
  const std::unordered_set<std::string_view> present(stillThere.begin(), stillThere.end());
  const auto gone =
      std::remove_if(names.begin() + static_cast<std::ptrdiff_t>(next), names.end(),
                     [&present](const std::string& name) { return !present.contains(name); });
  names.erase(gone, names.end());
}

}  // namespace

bool senderMatches(std::string_view fromField, std::string_view senderFilter) {
  return !fromField.empty() && holdsInCapitals(beforeFirstNul(fromField), senderFilter);
}

void scanMessages(RunState& run) {
  run.console.lineEnd();
  run.console.write("Scanning *.MSG headers...");
  run.console.lineEnd();
  run.console.lineEnd();
  // The entry paths' folder part, with its backslash, as the entries' writes name it.
  run.queueFolderPath.assign(run.settings.queueDirectory).append(1, '\\');
  std::vector<std::string> names = run.system.listFiles(".MSG");
  std::size_t next = 0;
  while (next < names.size()) {
    run.pendingMarks.commitWhenDue();
    run.messageFileName = names[next];
    if (handleMessage(run) == Handled::mailFolderLetGo) {
      keepListedNamesStillThere(names, next, run.system.listFiles(".MSG"));
      continue;
    }
    ++next;
  }
  run.pendingMarks.commit();
  run.console.write(std::string(79, ' '));
  run.console.write("Finished!");
  run.console.lineEnd();
}

}  // namespace marlowen
