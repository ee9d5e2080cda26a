#include "queue/queue_name.h"

#include <algorithm>
#include <array>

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
char* putBase36Field(char* out, std::int16_t value) {
  *out++ = base36Digit(value / 1296);
  *out++ = base36Digit((value % 1296) / 36);
  *out++ = base36Digit(value % 36);
  return out;
}

}  // namespace

std::string base36Field(std::int16_t value) {
  std::array<char, 3> field{};
  putBase36Field(field.data(), value);
  return {field.data(), field.size()};
}

std::string queueName(const NetAddress& destination) {
  std::array<char, 12> name{'Q', '-'};
  char* out = name.data() + 2;
  if (destination.point != 0) {
    constexpr std::string_view point = "POINT.";
    out = std::copy(point.begin(), point.end(), out);
    out = putBase36Field(out, destination.point);
  } else {
    out = putBase36Field(out, destination.zone);
    out = putBase36Field(out, destination.net);
    *out++ = '.';
    out = putBase36Field(out, destination.node);
  }
  return {name.data(), static_cast<std::size_t>(out - name.data())};
}

std::string reverseText(std::string_view text) {
  std::string result;
  assignReversed(result, text);
  return result;
}

void assignReversed(std::string& result, std::string_view text) {
  result.assign(text.rbegin(), text.rend());
}

}  // namespace marlowen
