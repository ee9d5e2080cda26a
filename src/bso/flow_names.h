#pragma once

#include <string>
#include <string_view>

#include "common/net_address.h"

namespace marlowen::bso {

// Where a destination's files stand in a BinkleyTerm-style outbound: its folder and the name
// its flow files and busy flag share, all in lower-case hex.
//   own zone 2, 2:345/6   -> OUTBOUND, 01590006
//   own zone 2, 1:250/12  -> OUTBOUND.001, 00fa000c
//   2:345/6.3             -> OUTBOUND/01590006.pnt, 00000003
struct FlowNode {
  NetAddress address;
  std::string zoneFolder;  // the outbound, or the sibling folder of another zone
  std::string folder;      // zoneFolder, or the boss's .pnt folder in it for a point
  std::string baseName;

  // The flow file of a flavour: 'N' -> ".flo", 'C' -> ".clo", 'H' -> ".hlo".
  std::string flowFile(char flavour) const;
  // The busy flag: "<baseName>.bsy" in the folder.
  std::string busyFlag() const;
};

// `outbound` as given (a trailing separator is dropped); paths are joined with the separator
// the outbound is written with ("\" when it has backslashes only, else "/").
FlowNode flowNodeOf(std::string_view outbound, std::int16_t ownZone, const NetAddress& address);

}  // namespace marlowen::bso

namespace marlowen::bso {

// A file directly in the outbound: ("/outb/", "x") -> "/outb/x".
std::string inOutbound(std::string_view outbound, std::string_view name);

}  // namespace marlowen::bso
