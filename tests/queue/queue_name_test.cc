/*
 * Pins the mapping between a destination address and the file name of its queue entry, in both
 * directions, and the three-digit base-36 fields those names are built from. A node's name takes
 * zone, net and node as fields; a point's takes the point alone. The reverse mapping is checked by
 * feeding it names the forward one has just made, then names it could not have made, which must
 * come back empty.
 */
#include "queue/queue_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error_number.h"
#include "support/fails_with.h"

namespace marlowen {
namespace {

using testing::failsWith;

TEST(base36Field, GivesThreeDigits) {
  struct Case {
    std::int16_t value;
    const char* field;
  };
  // 32767 is 25 * 1296 + 10 * 36 + 7, which gives P, A and 7: the largest 16-bit value still fits
  // the three digits.
  const Case cases[] = {{0, "000"},  {1, "001"},   {35, "00Z"},   {36, "010"},
                        {71, "01Z"}, {345, "09L"}, {1296, "100"}, {32767, "PA7"}};
  for (const Case& c : cases) {
    EXPECT_EQ(base36Field(c.value), c.field) << c.value;
  }
}

TEST(base36Field, RefusesNegativeValues) {
  for (const std::int16_t value : {-1, -36, -1296, -32768}) {
    EXPECT_THAT([&] { base36Field(value); }, failsWith(ErrorNumber::illegalFunctionCall)) << value;
  }
}

TEST(queueName, NamesNodesByAddressAndPointsByPointAlone) {
  struct Case {
    NetAddress destination;
    const char* name;
  };
  const Case cases[] = {
      {{2, 345, 6, 0}, "Q-00209L.006"}, {{1, 250, 12, 0}, "Q-00106Y.00C"},
      {{0, 0, 0, 0}, "Q-000000.000"},   {{2, 345, 6, 3}, "Q-POINT.003"},
      {{-1, -1, -1, 3}, "Q-POINT.003"}, {{7, 1, 1, 32767}, "Q-POINT.PA7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(queueName(c.destination), c.name) << c.name;
  }
}

TEST(queueName, RefusesANegativePartThatReachesTheName) {
  // The last address has a negative point: it is not zero, so it must not fall through to the
  // node's name.
  const NetAddress destinations[] = {
      {-1, 345, 6, 0}, {2, -345, 6, 0}, {2, 345, -6, 0}, {2, 345, 6, -3}};
  for (const NetAddress& destination : destinations) {
    EXPECT_THAT([&] { queueName(destination); }, failsWith(ErrorNumber::illegalFunctionCall));
  }
}

TEST(reverseText, ReversesEveryByte) {
  EXPECT_EQ(reverseText(""), "");
  EXPECT_EQ(reverseText("A"), "A");
  EXPECT_EQ(reverseText("AB C"), "C BA");
  EXPECT_EQ(reverseText("01234567"), "76543210");
  EXPECT_EQ(reverseText("C:\\OUT\\F000001A.ZIP"), "PIZ.A100000F\\TUO\\:C");
  EXPECT_EQ(reverseText(reverseText("C:\\IN\\X.TIC")), "C:\\IN\\X.TIC");
}

}  // namespace
}  // namespace marlowen

namespace marlowen {
namespace {

TEST(destinationOfQueueName, UndoesQueueName) {
  const NetAddress nodes[] = {
      {2, 345, 6, 0}, {0, 0, 0, 0}, {32767, 32767, 32767, 0}, {1, 250, 12, 0}};
  for (const NetAddress& node : nodes) {
    SCOPED_TRACE(queueName(node));
    const auto destination = destinationOfQueueName(queueName(node));
    ASSERT_TRUE(destination);
    EXPECT_EQ(destination->address, node);
    EXPECT_FALSE(destination->pointOnly);
  }
  const auto point = destinationOfQueueName("Q-POINT.PA7");
  ASSERT_TRUE(point);
  EXPECT_TRUE(point->pointOnly);
  EXPECT_EQ(point->address.point, 32767);
  // PB0 would be 32796, beyond 32767, and point 0 is named as a node; the others break the ending,
  // letter case, digits, prefix, length or dot.
  for (const char* other : {"Q-00209L.006.bso", "Q-00209l.006", "Q-PB0000.000", "Q-POINT.000",
                            "Q-0020-L.006", "X-00209L.006", "Q-POINT.00", "Q-00209L006"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(destinationOfQueueName(other));
  }
}

}  // namespace
}  // namespace marlowen
