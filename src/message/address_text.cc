#include "message/address_text.h"

#include <array>
#include <charconv>

namespace marlowen {

AddressPartTexts parseAddressText(std::string_view text, WordList& sharedWords) {
  // Overwrites the caller's word list, so views still needed from an earlier split must be copied
  // out first, as scanKludgeLines does.
  splitAddress(text, sharedWords);
  return {sharedWords.word[1], sharedWords.word[2], sharedWords.word[3], sharedWords.word[4]};
}

std::string formatAddress(const NetAddress& address) {
  std::string text;
  const auto append = [&text](std::int16_t value) {
    std::array<char, 6> digits{};  // up to "-32768"
    // Six characters hold every 16-bit value, so the conversion cannot fail; no terminator is
    // written.
    char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    text.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  };
  append(address.zone);
  text += ':';
  append(address.net);
  text += '/';
  append(address.node);
  text += '.';
  append(address.point);
  return text;
}

}  // namespace marlowen
