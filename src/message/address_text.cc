#include "message/address_text.h"

namespace marlowen {

AddressPartTexts parseAddressText(std::string_view text, WordList& sharedWords) {
  splitAddress(text, sharedWords);
  return {sharedWords.word[1], sharedWords.word[2], sharedWords.word[3], sharedWords.word[4]};
}

std::string formatAddress(const NetAddress& address) {
  return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
         std::to_string(address.node) + "." + std::to_string(address.point);
}

}  // namespace marlowen
