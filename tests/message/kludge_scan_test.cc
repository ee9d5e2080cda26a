/*
 * Runs message texts through the kludge scan and compares the destination and origin parts it
 * fills. A helper gives each scan fresh parts and a fresh word list, so no case sees what another
 * left. Texts that scan to the end share one table; the failing ones are matched by error number.
 */
#include "message/kludge_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error_number.h"
#include "support/fails_with.h"

namespace marlowen {
namespace {

using testing::failsWith;

struct Scanned {
  AddressPartTexts destination;
  AddressPartTexts origin;
};

Scanned scan(std::string_view text) {
  Scanned result;
  WordList sharedWords;
  scanKludgeLines(text, result.destination, result.origin, sharedWords);
  return result;
}

TEST(scanKludgeLines, FindsTheFirstOfEachMarkerAnywhere) {
  struct Case {
    const char* name;
    std::string text;
    AddressPartTexts destination;
    AddressPartTexts origin;
  };
  using namespace std::string_literals;
  // FMPT and TOPT win over the INTL points wherever they stand: with TOPT before INTL and FMPT
  // after it, point 7 becomes 9 and point 8 becomes 3. "FMPT" sits in a literal of its own because
  // its F would otherwise be read as a hex digit of \x01. The s suffix keeps the bytes after the
  // NUL.
  const Case cases[] = {
      {"no kludge", "Hello\r", {}, {}},
      {"empty text", "", {}, {}},
      {"INTL", "\x01INTL 2:345/6 1:234/5\rHi\r", {"2", "345", "6", ""}, {"1", "234", "5", ""}},
      {"INTL spaced",
       "\x01INTL   2:345/6    1:234/5  \r",
       {"2", "345", "6", ""},
       {"1", "234", "5", ""}},
      {"INTL with one address", "\x01INTL 2:345/6\r", {"2", "345", "6", ""}, {}},
      {"INTL without 0x01", "INTL 2:345/6 1:234/5\r", {}, {}},
      {"lower case", "\x01intl 2:345/6 1:234/5\r", {}, {}},
      {"mid-line", "see \x01INTL 2:345/6 1:234/5\r", {"2", "345", "6", ""}, {"1", "234", "5", ""}},
      {"second INTL ignored",
       "\x01INTL 2:345/6 1:234/5\r\x01INTL 3:1/1 4:2/2\r",
       {"2", "345", "6", ""},
       {"1", "234", "5", ""}},
      {"points override INTL",
       "\x01TOPT 9\r\x01INTL 2:345/6.7 1:234/5.8\r\x01"
       "FMPT 3\r",
       {"2", "345", "6", "9"},
       {"1", "234", "5", "3"}},
      {"FMPT kept whole",
       "\x01"
       "FMPT  3 \r",
       {},
       {"", "", "", " 3 "}},
      {"empty body", "\x01TOPT \r", {}, {}},
      {"zone-less INTL", "\x01INTL 345/6 234/5\r", {"345", "6", "", ""}, {"234", "5", "", ""}},
      {"after the NUL", "Body\r\0\x01TOPT 4\r"s, {"", "", "", "4"}, {}},
      {"line feeds belong to the body", "\x01TOPT 4\nmore\r", {"", "", "", "4\nmore"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scanned result = scan(c.text);
    EXPECT_EQ(result.destination, c.destination);
    EXPECT_EQ(result.origin, c.origin);
  }
}

TEST(scanKludgeLines, RefusesAMarkerWithoutCarriageReturn) {
  // Just a CR ends a kludge line: an empty body at the end of the text fails, and so does one
  // followed by a line feed alone.
  for (const char* text : {"\x01INTL 2:345/6 1:234/5", "\x01TOPT ",
                           "\x01"
                           "FMPT 3\n"}) {
    SCOPED_TRACE(text);
    EXPECT_THAT([&] { scan(text); }, failsWith(ErrorNumber::illegalFunctionCall));
  }
}

TEST(scanKludgeLines, RefusesAnIntlOfMoreThanTwentyFiveWords) {
  std::string body;
  // The blank before the first address also completes the INTL marker; the others part the words,
  // giving 26 for a list that holds 25.
  for (int word = 0; word < 26; ++word) {
    body += " 1:1/1";
  }
  EXPECT_THAT([&] { scan("\x01INTL" + body + "\r"); }, failsWith(ErrorNumber::subscriptOutOfRange));
}

}  // namespace
}  // namespace marlowen
