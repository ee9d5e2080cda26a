#pragma once

#include <string>
#include <string_view>

namespace marlowen {

// A copy with a-z and the seven code page 437 lower-case letters in capitals: "r\x84" -> "R\x8E".
std::string upperCase(std::string_view text);
// The same into `result`, whose storage is kept: the scan reuses one string for every sender.
void assignUpperCase(std::string& result, std::string_view text);

}  // namespace marlowen
