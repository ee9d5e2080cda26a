#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/net_address.h"

namespace marlowen {

// Three base-36 digits: 0 -> "000", 345 -> "09L", 32767 -> "PA7"; a negative value is error 5.
std::string base36Field(std::int16_t value);

// The queue entry's file name: 2:345/6.0 -> "Q-00209L.006"; any point 3 -> "Q-POINT.003".
std::string queueName(const NetAddress& destination);

// What a queue name tells of its destination: a node's whole address (point 0), or, for a
// point, the point number alone.
struct QueueDestination {
  NetAddress address;
  bool pointOnly = false;

  friend bool operator==(const QueueDestination&, const QueueDestination&) = default;
};

// The inverse of queueName: "Q-00209L.006" -> 2:345/6.0; "Q-POINT.003" -> point 3 alone.
// Nothing for a name queueName never makes (another length, a lower-case digit, a value
// above 32767, a point 0).
std::optional<QueueDestination> destinationOfQueueName(std::string_view name);

// The text backwards: "AB C" -> "C BA".
std::string reverseText(std::string_view text);
// The same into `result`, whose storage is kept.
void assignReversed(std::string& result, std::string_view text);

}  // namespace marlowen
