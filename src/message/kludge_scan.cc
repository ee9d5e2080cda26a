#include "message/kludge_scan.h"

#include <optional>

#include "common/error_number.h"

namespace marlowen {
namespace {

constexpr std::string_view intlMarker = "\x01INTL ";
constexpr std::string_view fmptMarker =
    "\x01"
    "FMPT ";
constexpr std::string_view toptMarker = "\x01TOPT ";

// Where each marker first stands in the text, found in one pass over its ^A bytes (every
// marker starts with one).
struct MarkerPositions {
  std::size_t intl = std::string_view::npos;
  std::size_t fmpt = std::string_view::npos;
  std::size_t topt = std::string_view::npos;
};

MarkerPositions findMarkers(std::string_view messageText) {
  constexpr std::size_t npos = std::string_view::npos;
  MarkerPositions found;
  for (std::size_t at = messageText.find('\x01');
       at != npos && (found.intl == npos || found.fmpt == npos || found.topt == npos);
       at = messageText.find('\x01', at + 1)) {
    const std::string_view rest = messageText.substr(at);
    if (found.intl == npos && rest.starts_with(intlMarker)) {
      found.intl = at;
    } else if (found.fmpt == npos && rest.starts_with(fmptMarker)) {
      found.fmpt = at;
    } else if (found.topt == npos && rest.starts_with(toptMarker)) {
      found.topt = at;
    }
  }
  return found;
}

// The body of the kludge line whose marker stands at `start`: the bytes after the marker up to
// the first CR. Nothing when the marker is not there.
std::optional<std::string_view> kludgeBody(std::string_view messageText, std::size_t start,
                                           std::string_view marker) {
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
  const MarkerPositions markers = findMarkers(messageText);
  if (const auto intl = kludgeBody(messageText, markers.intl, intlMarker)) {
    splitAtBlanks(*intl, sharedWords);
    // Views into the message text, so they outlive the splits below.
    const std::string_view destination = sharedWords.word[1];
    const std::string_view origin = sharedWords.word[2];
    destinationTexts = parseAddressText(destination, sharedWords);
    originTexts = parseAddressText(origin, sharedWords);
  }
  if (const auto fmpt = kludgeBody(messageText, markers.fmpt, fmptMarker)) {
    originTexts.point = *fmpt;
  }
  if (const auto topt = kludgeBody(messageText, markers.topt, toptMarker)) {
    destinationTexts.point = *topt;
  }
}

}  // namespace marlowen
