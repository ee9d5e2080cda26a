/*
 * Checks upperCase() byte by byte on code page text, and holdsInCapitals(), which looks for a text
 * already in capitals inside one of any letter case.
 */
#include "common/upper_case.h"

#include <gtest/gtest.h>

#include <string_view>

namespace marlowen {
namespace {

TEST(upperCase, CapitalisesAsciiAndTheSevenCodePageLetters) {
  // The signs are neighbours of the letter ranges, such as "`" before "a" and "{" after "z", and
  // must not be shifted with them.
  EXPECT_EQ(upperCase("File Robot az{}@`"), "FILE ROBOT AZ{}@`");
  // These capitals lie at no fixed distance: \x84 becomes \x8E, but \x94 becomes \x99.
  EXPECT_EQ(upperCase("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  // Other bytes, the capitals themselves and other accented letters stay.
  EXPECT_EQ(upperCase(std::string("\x8E\x83\xE1\0\xFF", 5)), std::string("\x8E\x83\xE1\0\xFF", 5));
}

TEST(holdsInCapitals, FindsTheCapitalsAnywhereInTheUpperCasedText) {
  struct Case {
    std::string_view text;
    std::string_view capitals;
    bool holds;
  };
  const Case cases[] = {
      {"File Robot", "FILE ROBOT", true},
      {"file robot", "ROBOT", true},
      {"robots", "ROBOT", true},
      {"rrobot", "ROBOT", true},  // a false start just before the match
      {"Robo", "ROBOT", false},
      {"File Server", "ROBOT", false},
      {"r\x84ger", "R\x8EGER", true},
      {"R\x8EGER", "R\x8EGER", true},
      {"", "", true},
      {"", "A", false},
      {"Anyone", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holdsInCapitals(c.text, c.capitals), c.holds) << c.text << " / " << c.capitals;
  }
}

}  // namespace
}  // namespace marlowen
