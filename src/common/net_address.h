#pragma once

#include <cstdint>

namespace marlowen {

// A FidoNet address zone:net/node.point.
struct NetAddress {
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t point = 0;

  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

}  // namespace marlowen
