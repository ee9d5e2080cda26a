#pragma once

#include <string>
#include <string_view>

#include "common/net_address.h"
#include "message/word_split.h"

namespace marlowen {

// The parts of an address as they stood in the text, as views into it; the empty text is a part
// not given.
struct AddressPartTexts {
  std::string_view zone;
  std::string_view net;
  std::string_view node;
  std::string_view point;

  friend bool operator==(const AddressPartTexts&, const AddressPartTexts&) = default;
};

// The parts by position, ":" "/" "." alike: "2:345/6" -> 2, 345, 6, ""; "345/6" -> 345, 6, "", "".
// Splits into sharedWords; the parts are views into `text`.
AddressPartTexts parseAddressText(std::string_view text, WordList& sharedWords);

// zone:net/node.point, point always written: "2:345/6.0", "1:-1/0.0".
std::string formatAddress(const NetAddress& address);

}  // namespace marlowen
