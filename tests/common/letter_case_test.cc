// The file-name rules both system layers and the fake share: letter case and the listing.
#include "common/letter_case.h"

#include <gtest/gtest.h>

namespace marlowen {
namespace {

// In code page 437 the bytes 0x84 and 0x8E are the small and capital A with umlaut, a pair that a
// wider folding would join. foldedName must leave such bytes alone too.
TEST(letterCase, TreatsOnlyAsciiLettersAsTheSameInEitherCase) {
  EXPECT_TRUE(sameIgnoringCase("Q-00109l.006", "q-00109L.006"));
  EXPECT_FALSE(sameIgnoringCase("\x84", "\x8E")) << "code page 437 letters stand for themselves";
  EXPECT_FALSE(sameIgnoringCase("A.MSG", "A.MSG "));
  EXPECT_EQ(foldedName("Q-00109L.006\x8E"), "q-00109l.006\x8E");
}

// The name must be longer than the extension, so ".MSG" alone is not listed; "amsg" fails for want
// of the dot.
TEST(hasListedName, KeepsNamesLongerThanTheExtensionEndingInItInAnyCase) {
  struct Case {
    const char* name;
    bool listed;
  };
  const Case cases[] = {
      {"1.MSG", true},     {"a.msg", true},   {"B.Msg", true}, {"X.MSG.MSG", true}, {".MSG", false},
      {"a.msgold", false}, {"a.msg~", false}, {"MSG", false},  {"a.MSX", false},    {"amsg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hasListedName(c.name, ".MSG"), c.listed);
  }
}

}  // namespace
}  // namespace marlowen
