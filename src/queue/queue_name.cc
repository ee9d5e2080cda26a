/*
 * Turns a destination address into the file name of its queue entry and back, and reverses text.
 * Both directions share one form, three upper-case base-36 digits per number, written by
 * putBase36Field and read by base36Value. A nonzero point selects the shorter name, which drops
 * zone, net and node, so reading it back yields the point alone. Reading answers a bad name with
 * nullopt, while writing throws on a negative number.
 */
#include "queue/queue_name.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/error_number.h"

namespace marlowen {
namespace {

// Only the lower bound is checked: the largest first digit is 32767 / 1296 = 25, 'P', and the
// remainders stay below 36.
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

// The value of three base-36 digits as base36Field writes them, or nothing.
std::optional<std::int16_t> base36Value(std::string_view field) {
  int value = 0;
  for (const char digit : field) {
    int digitValue = 0;
    if (digit >= '0' && digit <= '9') {
      digitValue = digit - '0';
    } else if (digit >= 'A' && digit <= 'Z') {
      digitValue = digit - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 36 + digitValue;
  }
  // Three digits can reach 46655 ("ZZZ"), which int holds but the 16-bit result does not: "PA7" is
  // 32767 and passes, "PA8" is refused.
  if (value > 32767) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace

std::optional<QueueDestination> destinationOfQueueName(std::string_view name) {
  constexpr std::string_view prefix = "Q-";
  constexpr std::string_view pointPrefix = "Q-POINT.";
  if (name.size() == 11 && name.starts_with(pointPrefix)) {
    const std::optional<std::int16_t> point = base36Value(name.substr(8));
    if (!point || *point == 0) {
      return std::nullopt;
    }
    return QueueDestination{{.point = *point}, true};
  }
  // The length is tested first, so name[8] and the substr calls below stay inside the name.
  if (name.size() != 12 || !name.starts_with(prefix) || name[8] != '.') {
    return std::nullopt;
  }
  const std::optional<std::int16_t> zone = base36Value(name.substr(2, 3));
  const std::optional<std::int16_t> net = base36Value(name.substr(5, 3));
  const std::optional<std::int16_t> node = base36Value(name.substr(9, 3));
  if (!zone || !net || !node) {
    return std::nullopt;
  }
  return QueueDestination{{.zone = *zone, .net = *net, .node = *node}, false};
}

std::string base36Field(std::int16_t value) {
  std::array<char, 3> field{};
  putBase36Field(field.data(), value);
  return {field.data(), field.size()};
}

std::string queueName(const NetAddress& destination) {
  // The node form fills all 12 bytes and the point form 11; no NUL is stored, so the length comes
  // from `out`.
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

// `text` must not view `result`, whose bytes are overwritten while `text` is still being read.
void assignReversed(std::string& result, std::string_view text) {
  const std::size_t size = text.size();
  result.resize(size);
  char* const out = result.data();
  std::size_t done = 0;
  // Eight bytes at a time: the next block from the end, its bytes swapped.
  for (; done + 8 <= size; done += 8) {
    std::uint64_t block = 0;
    std::memcpy(&block, text.data() + size - done - 8, 8);
    block = __builtin_bswap64(block);
    std::memcpy(out + done, &block, 8);
  }
  // The fewer than eight bytes left at the front of `text`: of 11 bytes, the block took 3 to 10,
  // and this copies 2, 1, 0.
  for (; done < size; ++done) {
    out[done] = text[size - 1 - done];
  }
}

}  // namespace marlowen
