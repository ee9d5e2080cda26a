#include "queue/queue_name.h"

#include <algorithm>

#include "common/error_number.h"

namespace marlowen {
namespace {

char base36Digit(int value) {
  constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (value < 0) {
    throw RunError(ErrorNumber::illegalFunctionCall);
  }
  return digits[static_cast<std::size_t>(value)];
}

}  // namespace

std::string base36Field(std::int16_t value) {
  // Division truncates toward zero, so a negative value yields a negative digit.
  const int first = value / 1296;
  const int second = (value % 1296) / 36;
  const int third = value % 36;
  return {base36Digit(first), base36Digit(second), base36Digit(third)};
}

std::string queueName(const NetAddress& destination) {
  if (destination.point != 0) {
    return "Q-POINT." + base36Field(destination.point);
  }
  return "Q-" + base36Field(destination.zone) + base36Field(destination.net) + "." +
         base36Field(destination.node);
}

std::string reverseText(std::string_view text) {
  std::string result;
  assignReversed(result, text);
  return result;
}

void assignReversed(std::string& result, std::string_view text) {
  result.resize(text.size());
  std::reverse_copy(text.begin(), text.end(), result.begin());
}

}  // namespace marlowen
