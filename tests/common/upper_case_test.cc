#include "common/upper_case.h"

#include <gtest/gtest.h>

namespace marlowen {
namespace {

TEST(upperCase, CapitalisesAsciiAndTheSevenCodePageLetters) {
  EXPECT_EQ(upperCase("File Robot az{}@`"), "FILE ROBOT AZ{}@`");
  EXPECT_EQ(upperCase("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  // Other bytes, the capitals themselves and other accented letters stay.
  EXPECT_EQ(upperCase(std::string("\x8E\x83\xE1\0\xFF", 5)), std::string("\x8E\x83\xE1\0\xFF", 5));
}

}  // namespace
}  // namespace marlowen
