#include "message/kludge_scan.h"

#include <optional>
#include <string>

#include "common/error_number.h"

namespace marlowen {
namespace {

// The body of the first line that carries `marker`: the bytes after it up to the first CR.
std::optional<std::string_view> kludgeBody(std::string_view messageText, std::string_view marker) {
  const std::size_t start = messageText.find(marker);
  if (start == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t bodyStart = start + marker.size();
  const std::size_t end = messageText.find('\r', bodyStart);
  if (end == std::string_view::npos) {
    throw RunError(ErrorNumber::illegalFunctionCall);
  }
  return messageText.substr(bodyStart, end - bodyStart);
}

}  // namespace

void scanKludgeLines(std::string_view messageText, AddressPartTexts& destinationTexts,
                     AddressPartTexts& originTexts, WordList& sharedWords) {
  using namespace std::string_view_literals;
  if (const auto intl = kludgeBody(messageText, "\x01INTL "sv)) {
    splitAtBlanks(*intl, sharedWords);
    const std::string destination = sharedWords.word[1];
    const std::string origin = sharedWords.word[2];
    destinationTexts = parseAddressText(destination, sharedWords);
    originTexts = parseAddressText(origin, sharedWords);
  }
  if (const auto fmpt = kludgeBody(messageText,
                                   "\x01"
                                   "FMPT "sv)) {
    originTexts.point = std::string(*fmpt);
  }
  if (const auto topt = kludgeBody(messageText, "\x01TOPT "sv)) {
    destinationTexts.point = std::string(*topt);
  }
}

}  // namespace marlowen
