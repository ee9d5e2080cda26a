/*
 * Checks how a command tail is turned into run settings, using tables of tails and the fields
 * expected from them. One test covers accepted tails, one the command text kept beside the fields,
 * and one the limits on words, zone and length. The caller supplies the WordList for each
 * readSettings call.
 */
#include "run/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error_number.h"
#include "support/fails_with.h"

namespace marlowen {
namespace {

using testing::failsWith;

TEST(readSettings, TakesTheFiveFields) {
  struct Case {
    const char* commandTail;
    const char* mailDirectory;
    const char* queueDirectory;
    const char* senderFilter;
    const char* deleteSuffix;
    // A missing fifth field gives zone 1, but a blank or non-numeric one gives 0. Fractions round
    // down, so 2.7 gives 2 and -1.5 gives -2.
    int defaultZone;
  };
  // Adjacent separators count as one, so in C:\IN//SYSOP the second field is SYSOP. A space
  // between the slashes makes an empty field instead and moves SYSOP to third.
  const Case cases[] = {
      {"C:\\NET\\IN/C:\\NET\\OUT/File Robot/.tmp/2", "C:\\NET\\IN", "C:\\NET\\OUT", "FILE ROBOT",
       ".TMP", 2},
      {"   C:\\In/ c:\\Out / file robot /.tic", "C:\\In", "c:\\Out", "FILE ROBOT", ".TIC", 1},
      {"C:\\IN//SYSOP", "C:\\IN", "SYSOP", "", "", 1},
      {"C:\\IN/ /SYSOP", "C:\\IN", "", "SYSOP", "", 1},
      {"C:\\IN\tQ\tS\tX\t3", "C:\\IN", "Q", "S", "X", 3},
      {"/?", "?", "", "", "", 1},
      {"", "", "", "", "", 1},
      {"A/B/C/D/2.7", "A", "B", "C", "D", 2},
      {"A/B/C/D/-1.5", "A", "B", "C", "D", -2},
      {"A/B/C/D/ABC", "A", "B", "C", "D", 0},
      {"A/B/C/D/ 3", "A", "B", "C", "D", 3},
      {"A/B/C/D/ ", "A", "B", "C", "D", 0},
      {"A/B/C/D/&H10000", "A", "B", "C", "D", 0},
      {"A/B/C/D/4/extra/words", "A", "B", "C", "D", 4},
      {"A/B/r\x84ger/D", "A", "B", "R\x8EGER", "D", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandTail);
    WordList sharedWords;
    const RunSettings settings = readSettings(c.commandTail, sharedWords);
    EXPECT_EQ(settings.mailDirectory, c.mailDirectory);
    EXPECT_EQ(settings.queueDirectory, c.queueDirectory);
    EXPECT_EQ(settings.senderFilter, c.senderFilter);
    EXPECT_EQ(settings.deleteSuffix, c.deleteSuffix);
    EXPECT_EQ(settings.defaultZone, c.defaultZone);
  }
}

TEST(readSettings, KeepsTrailingSpacesAndTabsInTheCommandText) {
  WordList sharedWords;
  // Only the leading spaces go; the tab stays although it also separates fields.
  EXPECT_EQ(readSettings("  A/B\t ", sharedWords).commandText, "A/B\t ");
}

TEST(readSettings, RefusesWhatTheRunCannotHold) {
  struct Case {
    std::string commandTail;
    ErrorNumber number;
  };
  std::string twentySixWords;
  for (int word = 0; word < 26; ++word) {
    twentySixWords += "W/";
  }
  const Case cases[] = {
      {twentySixWords, ErrorNumber::subscriptOutOfRange},
      {"A/B/C/D/40000", ErrorNumber::overflow},
      {"A/B/C/D/-32769", ErrorNumber::overflow},
      {std::string(8175, 'M'), ErrorNumber::stringTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandTail.substr(0, 40));
    WordList sharedWords;
    EXPECT_THAT([&] { readSettings(c.commandTail, sharedWords); }, failsWith(c.number));
  }
  WordList sharedWords;
  EXPECT_NO_THROW(readSettings(std::string(8174, 'M'), sharedWords));
  // Leading spaces do not count towards the limit: this tail has 8177 characters and still passes.
  EXPECT_NO_THROW(readSettings("   " + std::string(8174, 'M'), sharedWords));
}

}  // namespace
}  // namespace marlowen
