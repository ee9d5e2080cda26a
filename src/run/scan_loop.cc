#include "run/scan_loop.h"

#include <string>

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

void handleMessage(RunState& run) {
  auto message = StoredMessageFile::openMessage(run.system, run.messageFileName, run.messageBytes);
  // Gone since the listing: nothing to do, and nothing is created in its place.
  if (!message) {
    showSkipLine(run);
    return;
  }
  const auto passOver = [&] {
    message->closeMessage();
    showSkipLine(run);
  };
  if (!senderMatches(message->readFromName(), run.settings.senderFilter)) {
    passOver();
    return;
  }
  message->readRestOfHeader(run.header);
  // Tossers clear the Local bit on mail from elsewhere: only mail written on this system may
  // have its files sent or deleted. Looked at before the text, so that such a message cannot
  // stop the run by its length.
  if (!isLocal(run.header.attribute)) {
    passOver();
    return;
  }
  run.messageText = message->readMessageText();
  if (!message->writable()) {
    throw RunError(message->writeRefusal());
  }
  if (run.header.attribute == convertedMark) {
    // Its mark already reads 0xFFFF: writing it again would change nothing but its time.
    message->closeMessage();
    convertMessage(run, [] {});
    return;
  }
  message->closeMessage();
  // A new message is marked only once all its lines are in the queue, and on disk: a run that
  // stops half-way converts it again next time rather than never sending its files.
  convertMessage(run, [&run] { run.pendingMarks.markWhenOnDisk(run.messageFileName); });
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
  for (const std::string& name : run.system.listFiles(".MSG")) {
    run.messageFileName = name;
    handleMessage(run);
  }
  run.pendingMarks.commit();
  run.console.write(std::string(79, ' '));
  run.console.write("Finished!");
  run.console.lineEnd();
}

}  // namespace marlowen
