/*
 * Changes letter case byte by byte through one 256-entry table built at compile time, so the
 * result does not depend on the locale and keeps the text's length. Both public functions read the
 * table through capital(), so they agree on what a capital is.
 */
#include "common/upper_case.h"

#include <array>

namespace marlowen {
namespace {

constexpr std::array<unsigned char, 256> makeCapitals() {
  std::array<unsigned char, 256> capitals{};
  // Every byte first maps to itself, so those without an entry below pass unchanged.
  for (int byte = 0; byte < 256; ++byte) {
    capitals[byte] = static_cast<unsigned char>(byte);
  }
  for (int letter = 'a'; letter <= 'z'; ++letter) {
    capitals[letter] = static_cast<unsigned char>(letter - 'a' + 'A');
  }
  // Code page 437: a-umlaut, o-umlaut, u-umlaut, e-acute, n-tilde, a-ring, c-cedilla.
  capitals[0x84] = 0x8E;
  capitals[0x94] = 0x99;
  capitals[0x81] = 0x9A;
  capitals[0x82] = 0x90;
  capitals[0xA4] = 0xA5;
  capitals[0x86] = 0x8F;
  capitals[0x87] = 0x80;
  return capitals;
}

constexpr std::array<unsigned char, 256> capitalOf = makeCapitals();

char capital(char byte) {
  // Where char is signed, 0x84 would be a negative index without the cast.
  return static_cast<char>(capitalOf[static_cast<unsigned char>(byte)]);
}

}  // namespace

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& byte : result) {
    byte = capital(byte);
  }
  return result;
}

bool holdsInCapitals(std::string_view text, std::string_view capitals) {
  // Must come before the subtraction below, which is unsigned and would wrap.
  if (capitals.size() > text.size()) {
    return false;
  }
  if (capitals.empty()) {
    return true;
  }
  const std::size_t lastStart = text.size() - capitals.size();
  for (std::size_t start = 0; start <= lastStart; ++start) {
    if (capital(text[start]) != capitals.front()) {
      continue;
    }
    std::size_t matched = 1;
    while (matched < capitals.size() && capital(text[start + matched]) == capitals[matched]) {
      ++matched;
    }
    if (matched == capitals.size()) {
      return true;
    }
  }
  return false;
}

}  // namespace marlowen
