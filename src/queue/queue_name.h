#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/net_address.h"

namespace marlowen {

// Three base-36 digits: 0 -> "000", 345 -> "09L", 32767 -> "PA7"; a negative value is error 5.
std::string base36Field(std::int16_t value);

// The queue entry's file name: 2:345/6.0 -> "Q-00209L.006"; any point 3 -> "Q-POINT.003".
std::string queueName(const NetAddress& destination);

// The text backwards: "AB C" -> "C BA".
std::string reverseText(std::string_view text);
// The same into `result`, whose storage is kept.
void assignReversed(std::string& result, std::string_view text);

}  // namespace marlowen
