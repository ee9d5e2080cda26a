#pragma once

#include <string_view>

#include "message/address_text.h"
#include "message/word_split.h"

namespace marlowen {

// Fills address part texts from the first INTL, FMPT and TOPT kludge lines anywhere in the
// message text, in that order; fields no line sets keep their values, the others become views
// into `messageText`. A marker with no carriage return after it is error 5.
void scanKludgeLines(std::string_view messageText, AddressPartTexts& destinationTexts,
                     AddressPartTexts& originTexts, WordList& sharedWords);

}  // namespace marlowen
