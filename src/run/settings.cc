/*
 * Turns the command tail into the run's settings and makes the mail directory the current one.
 * readSettings splits the tail into the caller's word list and fills the settings from words 1 to
 * 5. enterMailDirectory needs the mail directory found there, so it comes second. Errors pass
 * through both to the caller.
 */
#include "run/settings.h"

#include "common/error_number.h"
#include "common/text_to_number.h"
#include "common/upper_case.h"

namespace marlowen {
namespace {

// Trims the space character alone and keeps spaces inside: " A B " has first 1 and last 3, which
// gives "A B". Text of spaces only gives an empty string.
std::string withoutSurroundingSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

RunSettings readSettings(std::string_view commandTail, WordList& sharedWords) {
  RunSettings settings;
  const std::size_t start = commandTail.find_first_not_of(' ');
  settings.commandText = start == std::string_view::npos ? "" : commandTail.substr(start);
  // Measured after the leading spaces are dropped, so they do not count; exactly textLimit bytes
  // still pass.
  if (settings.commandText.size() > textLimit) {
    throw RunError(ErrorNumber::stringTooLong);
  }
  splitFields(settings.commandText, sharedWords);
  settings.mailDirectory = withoutSurroundingSpaces(sharedWords.word[1]);
  settings.defaultZone = 1;
  settings.queueDirectory = withoutSurroundingSpaces(sharedWords.word[2]);
  settings.senderFilter = upperCase(withoutSurroundingSpaces(sharedWords.word[3]));
  settings.deleteSuffix = upperCase(withoutSurroundingSpaces(sharedWords.word[4]));
  // Word 5 as split, untrimmed: a word of spaces only is not empty and reads as 0.
  if (!sharedWords.word[5].empty()) {
    settings.defaultZone = textToNumber(sharedWords.word[5]);
  }
  return settings;
}

void enterMailDirectory(System& system, std::string_view mailDirectory) {
  const std::size_t colon = mailDirectory.find(':');
  if (colon == std::string_view::npos) {
    system.changeDirectory(mailDirectory);
    return;
  }
  // The drive is the first character, wherever the colon stands; ":MAIL" names no drive.
  system.selectDrive(mailDirectory.front());
  // "D:MAIL" has its colon at 1, which leaves "MAIL"; "D:" leaves an empty path.
  system.changeDirectory(mailDirectory.substr(colon + 1));
}

}  // namespace marlowen
