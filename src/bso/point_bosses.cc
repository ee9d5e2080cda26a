/*
 * Builds a lookup from a point number and an attached path to the nodes that messages name as that
 * point's boss. readMessages fills bosses_ from the .MSG files, and bossesOf answers from that map
 * alone, so it finds nothing until readMessages has run. A second reading adds to the map and
 * removes nothing.
 */
#include "bso/point_bosses.h"

#include <optional>
#include <tuple>

#include "message/kludge_scan.h"
#include "message/stored_message.h"
#include "run/convert_message.h"
#include "run/scan_loop.h"

namespace marlowen::bso {

void PointBosses::readMessages(System& system, const RunSettings& settings) {
  std::string buffer;
  WordList sharedWords;
  for (const std::string& name : system.listFiles(".MSG")) {
    try {
      std::optional<StoredMessageFile> message =
          StoredMessageFile::openMessage(system, name, buffer);
      if (!message || !senderMatches(message->readFromName(), settings.senderFilter)) {
        continue;
      }
      StoredMessageHeader header;
      message->readRestOfHeader(header);
      if ((static_cast<std::uint16_t>(header.attribute) & localBit) == 0) {
        continue;
      }
      const std::string_view text = message->readMessageText();
      AddressPartTexts destinationTexts;
      AddressPartTexts originTexts;
      scanKludgeLines(text, destinationTexts, originTexts, sharedWords);
      const NetAddress destination =
          completeAddress(destinationTexts, settings.defaultZone, header.destNet, header.destNode);
      if (destination.point == 0) {
        continue;
      }
      const std::string_view subject = beforeFirstNul(header.subject);
      std::size_t start = 0;
      // Each word between blanks is a path of its own: "a.zip  b.zip" gives two keys, and the
      // empty piece between the two blanks is skipped. The last word has no blank after it and
      // ends at the subject's end.
      while (start < subject.size()) {
        const std::size_t blank = std::min(subject.find(' ', start), subject.size());
        if (blank > start) {
          bosses_[{destination.point, std::string(subject.substr(start, blank - start))}].insert(
              {destination.zone, destination.net, destination.node});
        }
        start = blank + 1;
      }
    } catch (const RunError&) {
      // marlowen stops at such a message too, and has written no line for it.
    }
  }
}

std::vector<NetAddress> PointBosses::bossesOf(std::int16_t point,
                                              std::string_view attachedPath) const {
  std::vector<NetAddress> found;
  // The path must match the subject's word byte for byte, letter case included.
  const auto entry = bosses_.find({point, std::string(attachedPath)});
  if (entry != bosses_.end()) {
    // The set keeps a boss once, however many messages name it, in ascending zone, net, node
    // order.
    for (const auto& [zone, net, node] : entry->second) {
      found.push_back({static_cast<std::int16_t>(zone), static_cast<std::int16_t>(net),
                       static_cast<std::int16_t>(node), point});
    }
  }
  return found;
}

}  // namespace marlowen::bso
