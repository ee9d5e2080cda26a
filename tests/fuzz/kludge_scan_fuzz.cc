// A message text as any tosser or editor might leave it: the INTL, FMPT and TOPT lines found in
// it, the address texts taken apart and read as numbers, and addresses written and read back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_number.h"
#include "common/net_address.h"
#include "common/text_to_number.h"
#include "fuzz/fuzz_require.h"
#include "message/address_text.h"
#include "message/kludge_scan.h"
#include "queue/queue_name.h"

namespace marlowen::testing {
namespace {

using namespace std::string_view_literals;

bool raises(const RunError& error, ErrorNumber number) {
  return error.number() == number;
}

// What a kludge line says, found the plain way: the bytes after the first marker up to the
// next CR; nothing when the marker is not there, and an empty optional inside when no CR ends it.
std::optional<std::optional<std::string_view>> bodyOf(std::string_view text,
                                                      std::string_view marker) {
  const std::size_t start = text.find(marker);
  if (start == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view rest = text.substr(start + marker.size());
  const std::size_t end = rest.find('\r');
  if (end == std::string_view::npos) {
    return std::optional<std::string_view>();
  }
  return std::optional<std::string_view>(rest.substr(0, end));
}

// A part text as an address part is read: a number from its front, or an overflow.
void readPart(std::string_view part) {
  try {
    static_cast<void>(textToNumber(part));
  } catch (const RunError& error) {
    require(raises(error, ErrorNumber::overflow), "a part read as a number fails only by overflow");
  }
}

void checkScan(std::string_view text) {
  const AddressPartTexts destinationBefore{"dz", "dn", "dd", "dp"};
  const AddressPartTexts originBefore{"oz", "on", "od", "op"};
  AddressPartTexts destination = destinationBefore;
  AddressPartTexts origin = originBefore;
  WordList sharedWords;
  const auto intl = bodyOf(text, "\x01INTL "sv);
  const auto fmpt = bodyOf(text,
                           "\x01"
                           "FMPT "sv);
  const auto topt = bodyOf(text, "\x01TOPT "sv);
  const bool unended = (intl && !*intl) || (fmpt && !*fmpt) || (topt && !*topt);
  try {
    scanKludgeLines(text, destination, origin, sharedWords);
  } catch (const RunError& error) {
    // The INTL line is looked at first: its words or parts can overflow before a later line
    // is found without its CR.
    const bool expected = raises(error, ErrorNumber::illegalFunctionCall)
                              ? unended
                              : raises(error, ErrorNumber::subscriptOutOfRange) && intl && *intl;
    require(expected, "error 5 only for a line without CR, error 9 only for an INTL line");
    return;
  }
  require(!unended, "a kludge line without CR is error 5");
  if (!intl) {
    require(destination.zone == "dz" && destination.net == "dn" && destination.node == "dd" &&
                origin.zone == "oz" && origin.net == "on" && origin.node == "od",
            "without INTL the zones, nets and nodes stay as they were");
  } else {
    std::vector<const std::string_view*> fromIntl = {&destination.zone, &destination.net,
                                                     &destination.node, &origin.zone,
                                                     &origin.net,       &origin.node};
    if (!fmpt) {
      fromIntl.push_back(&origin.point);
    }
    if (!topt) {
      fromIntl.push_back(&destination.point);
    }
    for (const std::string_view* part : fromIntl) {
      require(part->find_first_of(":/. ") == std::string::npos,
              "an INTL part holds no separator and no blank");
      require((*intl)->find(*part) != std::string_view::npos, "an INTL part comes from its body");
    }
  }
  if (fmpt || !intl) {
    require(origin.point == (fmpt ? std::string(**fmpt) : "op"), "FMPT gives the origin point");
  }
  if (topt || !intl) {
    require(destination.point == (topt ? std::string(**topt) : "dp"),
            "TOPT gives the destination point");
  }
  for (const AddressPartTexts* texts : {&destination, &origin}) {
    for (const std::string_view* part : {&texts->zone, &texts->net, &texts->node, &texts->point}) {
      readPart(*part);
    }
  }
}

// Any address written as text reads back as the same four numbers, and names an entry or is
// error 5 (a negative part).
void checkAddress(std::string_view bytes) {
  if (bytes.size() < 8) {
    return;
  }
  const auto word = [&](std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8)));
  };
  const NetAddress address{word(0), word(2), word(4), word(6)};
  WordList sharedWords;
  const std::string text = formatAddress(address);
  const AddressPartTexts parts = parseAddressText(text, sharedWords);
  require(textToNumber(parts.zone) == address.zone && textToNumber(parts.net) == address.net &&
              textToNumber(parts.node) == address.node &&
              textToNumber(parts.point) == address.point,
          "an address written as text reads back the same");
  try {
    const std::string name = queueName(address);
    require(name.size() == (address.point != 0 ? 11U : 12U) && name.starts_with("Q-"),
            "a queue name is Q-zzznnn.ddd or Q-POINT.ppp");
  } catch (const RunError& error) {
    require(raises(error, ErrorNumber::illegalFunctionCall), "a negative part is error 5");
  }
}

}  // namespace
}  // namespace marlowen::testing

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  marlowen::testing::checkScan(bytes);
  marlowen::testing::checkAddress(bytes);
  return 0;
}
