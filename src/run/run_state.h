#pragma once

#include <string>

#include "common/net_address.h"
#include "common/system.h"
#include "message/address_text.h"
#include "message/stored_message.h"
#include "message/word_split.h"
#include "run/settings.h"

namespace marlowen {

// Everything one run works with: its settings, the word lists, and the message in hand.
struct RunState {
  explicit RunState(System& runOn) : system(runOn), console(runOn.console()) {}

  System& system;
  Console& console;
  RunSettings settings;
  WordList sharedWords;
  WordList pathWords;

  std::string messageFileName;
  StoredMessageHeader header;
  std::string messageText;
  AddressPartTexts originTexts;
  AddressPartTexts destinationTexts;
  NetAddress originAddress;
  NetAddress destinationAddress;

  int exitStatus = 0;
};

}  // namespace marlowen
