#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/net_address.h"
#include "common/system.h"
#include "run/settings.h"

namespace marlowen::bso {

// The bosses of the points that marlowen's point entries are for. A point entry names the
// point alone, so the boss comes from the messages themselves: those in the mail folder that
// marlowen takes (sender filter, Local bit), read with its rules (INTL, FMPT, TOPT, default
// zone), whose destination is that point and whose subject names the file.
class PointBosses {
 public:
  // Reads the messages of the working directory, the mail folder. A message marlowen could
  // not convert either (a kludge without its end, a text too long) is passed over.
  void readMessages(System& system, const RunSettings& settings);

  // The nodes whose point `point` a message sends `attachedPath` to, as written in the subject;
  // none when no message tells.
  std::vector<NetAddress> bossesOf(std::int16_t point, std::string_view attachedPath) const;

 private:
  std::map<std::pair<std::int16_t, std::string>, std::set<std::tuple<int, int, int>>> bosses_;
};

}  // namespace marlowen::bso
