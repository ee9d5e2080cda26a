#include "message/address_text.h"

#include <array>
#include <charconv>

namespace marlowen {

AddressPartTexts parseAddressText(std::string_view text, WordList& sharedWords) {
  splitAddress(text, sharedWords);
  return {sharedWords.word[1], sharedWords.word[2], sharedWords.word[3], sharedWords.word[4]};
}

std::string formatAddress(const NetAddress& address) {
  // Four numbers of up to six characters ("-32768") and their three separators.
  std::array<char, 4 * 6 + 3> text{};
  char* end = text.data();
  const auto put = [&end, &text](std::int16_t value) {
    end = std::to_chars(end, text.data() + text.size(), value).ptr;
  };
  put(address.zone);
  *end++ = ':';
  put(address.net);
  *end++ = '/';
  put(address.node);
  *end++ = '.';
  put(address.point);
  return std::string(text.data(), end);
}

}  // namespace marlowen
