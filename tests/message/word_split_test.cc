/*
 * Runs the blank, field, path and address splitters over word lists and checks the words, their
 * count and the slots beyond them. One table compares the splitters on fresh lists; the later
 * tests reuse a list to show that old words vanish and where the limit lies.
 */
#include "message/word_split.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error_number.h"
#include "support/fails_with.h"

namespace marlowen {
namespace {

using testing::failsWith;

using ::testing::ElementsAreArray;

// Words sit in slots 1 to count, so a count of 2 copies slots 1 and 2.
std::vector<std::string> wordsOf(const WordList& list) {
  return {list.word.begin() + 1, list.word.begin() + 1 + list.count};
}

TEST(splitWords, EachInstanceSplitsAtItsOwnSeparators) {
  struct Case {
    void (*split)(std::string_view, WordList&);
    std::string text;
    std::vector<std::string> words;
  };
  // A tab parts words for splitFields but not for splitAtBlanks, while blanks stay inside fields.
  // The explicit length 6 carries the NUL into the text, where it is an ordinary byte.
  const Case cases[] = {
      {splitAtBlanks, "", {}},
      {splitAtBlanks, "   ", {}},
      {splitAtBlanks, "  A.ZIP   B.ZIP ", {"A.ZIP", "B.ZIP"}},
      {splitAtBlanks, "A\tB", {"A\tB"}},
      {splitAtBlanks, std::string("A\0B C\r", 6), {std::string("A\0B", 3), "C\r"}},
      {splitFields, "C:\\MAIL / C:\\OUT/NEWS", {"C:\\MAIL ", " C:\\OUT", "NEWS"}},
      {splitFields, "/A//B/", {"A", "B"}},
      {splitFields, "A\tB/C", {"A", "B", "C"}},
      {splitPath, "C:\\FILES\\ARC.ZIP", {"C:", "FILES", "ARC.ZIP"}},
      {splitPath, "ARC.ZIP", {"ARC.ZIP"}},
      {splitPath, "C:\\FILES\\", {"C:", "FILES"}},
      {splitPath, "\\\\", {}},
      {splitAddress, "2:345/6.7", {"2", "345", "6", "7"}},
      {splitAddress, "345/6", {"345", "6"}},
      {splitAddress, "2::345//6", {"2", "345", "6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WordList list;
    c.split(c.text, list);
    EXPECT_THAT(wordsOf(list), ElementsAreArray(c.words));
    EXPECT_EQ(list.word[0], "");
  }
}

TEST(splitWords, ReplacesEverythingAnEarlierSplitLeft) {
  WordList list;
  splitAtBlanks("A B C D E", list);
  splitAtBlanks("X Y", list);
  EXPECT_EQ(list.count, 2);
  // The first split filled five slots and the second two, so C, D and E must be gone from slots 3
  // to 5.
  for (std::size_t word = 3; word <= 25; ++word) {
    EXPECT_EQ(list.word[word], "") << word;
  }
  splitPath("", list);
  EXPECT_EQ(list.count, 0);
  // With a count of 0 this reads slot 0, so asking for the last word of an empty list gives an
  // empty text.
  EXPECT_EQ(list.word[static_cast<std::size_t>(list.count)], "");
}

TEST(splitWords, HoldsTwentyFiveWordsAndRefusesTheTwentySixth) {
  std::string text;
  for (int word = 1; word <= 25; ++word) {
    text += "W" + std::to_string(word) + " ";
  }
  WordList list;
  splitAtBlanks(text, list);
  EXPECT_EQ(list.count, 25);
  EXPECT_EQ(list.word[25], "W25");
  // The text already ends in a blank, so W26 starts a new word instead of lengthening W25.
  EXPECT_THAT([&] { splitAtBlanks(text + "W26", list); },
              failsWith(ErrorNumber::subscriptOutOfRange));
  // Trailing separators after the 25th word are no 26th word.
  EXPECT_NO_THROW(splitAtBlanks(text + "   ", list));
}

}  // namespace
}  // namespace marlowen
