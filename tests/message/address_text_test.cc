/*
 * Checks address texts both ways: a table of texts is split into zone, net, node and point, and
 * addresses are written out and compared as strings.
 */
#include "message/address_text.h"

#include <gtest/gtest.h>

namespace marlowen {
namespace {

TEST(parseAddressText, TakesPartsByPosition) {
  struct Case {
    const char* text;
    AddressPartTexts parts;
  };
  // Parts fill in order whatever separator stands before them, so "345/6" puts 345 in the zone.
  // Empty pieces are skipped, a fifth is dropped, and blanks stay.
  const Case cases[] = {
      {"2:345/6", {"2", "345", "6", ""}},
      {"2:345/6.7", {"2", "345", "6", "7"}},
      {"345/6", {"345", "6", "", ""}},
      {"6", {"6", "", "", ""}},
      {".7", {"7", "", "", ""}},
      {"2:345/6.7.8", {"2", "345", "6", "7"}},
      {"2::345//6", {"2", "345", "6", ""}},
      {"", {"", "", "", ""}},
      {":/.", {"", "", "", ""}},
      {" 2:345/6", {" 2", "345", "6", ""}},
      {"2:3 45/6", {"2", "3 45", "6", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WordList sharedWords;
    EXPECT_EQ(parseAddressText(c.text, sharedWords), c.parts);
  }
}

TEST(formatAddress, WritesAllFourPartsInDecimal) {
  EXPECT_EQ(formatAddress({2, 345, 6, 0}), "2:345/6.0");
  EXPECT_EQ(formatAddress({1, -1, 0, 0}), "1:-1/0.0");
  EXPECT_EQ(formatAddress({32767, -32768, 5, 7}), "32767:-32768/5.7");
}

}  // namespace
}  // namespace marlowen
