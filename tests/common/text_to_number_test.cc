/*
 * Checks textToNumber() on the number at the front of a text: which characters belong to it, how
 * fractions round, how the "&" forms read, and which values raise the overflow error.
 */
#include "common/text_to_number.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error_number.h"
#include "support/fails_with.h"

namespace marlowen {
namespace {

using testing::failsWith;

TEST(textToNumber, ReadsTheNumberAtTheFront) {
  struct Case {
    const char* text;
    int expected;
  };
  // Fractions round down, not towards zero: 2.7 gives 2, -5.5 gives -6. The "&" forms keep the low
  // 16 bits as a signed number, so &HFFFF is -1 and &H10000 is 0 without an overflow.
  const Case cases[] = {
      {"", 0},
      {"ABC", 0},
      {"2", 2},
      {" 3", 3},
      {"\t\n 7x", 7},
      {"2.7", 2},
      {"-1.5", -2},
      {"5.7", 5},
      {"-5.5", -6},
      {"-0.1", -1},
      {".5", 0},
      {"-.5", -1},
      {"+12", 12},
      {"-", 0},
      {".", 0},
      {"1E2", 100},
      {"1e2", 100},
      {"1D2", 100},
      {"25E-1", 2},
      {"-25E-1", -3},
      {"1E", 1},
      {"3 4", 3},
      {"32767", 32767},
      {"-32768", -32768},
      {"32767.99999999999999999", 32767},
      {"-32768.0000", -32768},
      {"&HFFFF", -1},
      {"&h7fff", 32767},
      {"&H8000", -32768},
      {"&H10000", 0},
      {"&H", 0},
      {"&HG", 0},
      {"&B101", 5},
      {"&O17", 15},
      {"&Q17", 15},
      {"&17", 15},
      {"&8", 0},
      {"&", 0},
      {"&H0000FFFF", -1},
      {"  &H10", 16},
      {"0000000000012", 12},
      {"0.00001E5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textToNumber(c.text), c.expected);
  }
}

TEST(textToNumber, OverflowsOutsideSixteenBits) {
  // The exponent counts before the range is checked: 32767.5E1 is 327675.
  for (const char* text : {"32768", "-32769", "40000", "1E5", "32767.5E1", "1E400", "-99999999"}) {
    SCOPED_TRACE(text);
    EXPECT_THAT([&] { textToNumber(text); }, failsWith(ErrorNumber::overflow));
  }
}

}  // namespace
}  // namespace marlowen
