#pragma once

#include <cstdint>
#include <string_view>

namespace marlowen {

// The number at the front of a text, rounded down: " 2.7" -> 2, "-1.5" -> -2, "&HFFFF" -> -1,
// "ABC" -> 0. A value outside -32768..32767 ("40000") is error 6.
std::int16_t textToNumber(std::string_view text);

}  // namespace marlowen
