/*
 * Works out where a destination's files stand, as plain strings and without touching the disk.
 * flowNodeOf settles the folder and base name from the address; flowFile and busyFlag then add
 * their endings to those two, so flow files and flag share one stem. inOutbound borrows flowNodeOf
 * to get the outbound without its trailing separators.
 */
#include "bso/flow_names.h"

#include <array>
#include <cstdio>

namespace marlowen::bso {
namespace {

// The width is a minimum filled with zeros: 345 at width 4 gives "0159".
std::string hexDigits(unsigned value, int width) {
  std::array<char, 16> digits{};
  const int written = std::snprintf(digits.data(), digits.size(), "%0*x", width, value);
  return {digits.data(), static_cast<std::size_t>(written)};
}

char separatorOf(std::string_view outbound) {
  return outbound.find('\\') != std::string_view::npos &&
                 outbound.find('/') == std::string_view::npos
             ? '\\'
             : '/';
}

}  // namespace

std::string FlowNode::flowFile(char flavour) const {
  // Any flavour other than 'C' or 'H' falls to 'f', not just 'N'.
  const char letter = flavour == 'C' ? 'c' : flavour == 'H' ? 'h' : 'f';
  return folder + separatorOf(folder) + baseName + "." + letter + "lo";
}

std::string FlowNode::busyFlag() const {
  return folder + separatorOf(folder) + baseName + ".bsy";
}

FlowNode flowNodeOf(std::string_view outbound, std::int16_t ownZone, const NetAddress& address) {
  const char separator = separatorOf(outbound);
  // The size test keeps a lone "/" from being cut to nothing.
  while (outbound.size() > 1 && outbound.back() == separator) {
    outbound.remove_suffix(1);
  }
  FlowNode node;
  node.address = address;
  node.zoneFolder = outbound;
  if (address.zone != ownZone) {
    node.zoneFolder.append(1, '.').append(hexDigits(static_cast<unsigned>(address.zone), 3));
  }
  const std::string netNode = hexDigits(static_cast<unsigned>(address.net), 4) +
                              hexDigits(static_cast<unsigned>(address.node), 4);
  if (address.point == 0) {
    node.folder = node.zoneFolder;
    node.baseName = netNode;
  } else {
    node.folder = node.zoneFolder + separator + netNode + ".pnt";
    node.baseName = hexDigits(static_cast<unsigned>(address.point), 8);
  }
  return node;
}

}  // namespace marlowen::bso

namespace marlowen::bso {

std::string inOutbound(std::string_view outbound, std::string_view name) {
  // Equal zones add no suffix and point 0 adds no .pnt folder, so own.folder is the outbound
  // itself.
  const FlowNode own = flowNodeOf(outbound, 1, {1, 0, 0, 0});
  return own.folder + separatorOf(own.folder) + std::string(name);
}

}  // namespace marlowen::bso
