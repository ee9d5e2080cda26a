#include "queue/queue_name.h"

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

// Division truncates toward zero, so a negative value yields a negative digit.
void appendBase36Field(std::string& text, std::int16_t value) {
  text += base36Digit(value / 1296);
  text += base36Digit((value % 1296) / 36);
  text += base36Digit(value % 36);
}

}  // namespace

std::string base36Field(std::int16_t value) {
  std::string field;
  appendBase36Field(field, value);
  return field;
}

std::string queueName(const NetAddress& destination) {
  if (destination.point != 0) {
    std::string name = "Q-POINT.";
    appendBase36Field(name, destination.point);
    return name;
  }
  std::string name = "Q-";
  appendBase36Field(name, destination.zone);
  appendBase36Field(name, destination.net);
  name += '.';
  appendBase36Field(name, destination.node);
  return name;
}

std::string reverseText(std::string_view text) {
  std::string result;
  assignReversed(result, text);
  return result;
}

void assignReversed(std::string& result, std::string_view text) {
  result.resize(text.size());
  char* out = result.data();
  for (std::size_t index = text.size(); index > 0; --index) {
    *out++ = text[index - 1];
  }
}

}  // namespace marlowen
