#pragma once

#include <string>
#include <string_view>

namespace marlowen {

// A copy with a-z and the seven code page 437 lower-case letters in capitals: "r\x84" -> "R\x8E".
std::string upperCase(std::string_view text);
// Whether upperCase(text) holds `capitals`, a text in capitals already, without making the
// copy: the scan asks it of every sender. ("file robot", "ROBOT") -> true; ("", "") -> true.
bool holdsInCapitals(std::string_view text, std::string_view capitals);

}  // namespace marlowen
