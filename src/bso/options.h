#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/net_address.h"

namespace marlowen::bso {

// What marlowen-bso is asked to do, from its own command line.
struct BsoOptions {
  std::string outbound;
  NetAddress address;       // this node; its zone is the outbound's own
  std::string commandLine;  // marlowen's own, whole
  bool status = false;
  bool sentOnly = false;
  bool help = false;
  bool version = false;
  // A busy flag older than this was left by a program that died: BinkIT's age, the longest
  // of the mailers', since a flag taken too early lets two programs change one node's files.
  std::chrono::minutes staleBusyAge{360};
};

// A bad command line, with the one line that names what is wrong.
struct UsageError {
  std::string message;
};

// "--outbound DIR --address 2:345/6 [--status|--sent-only] [--stale-bsy MINUTES] COMMAND-LINE";
// "--name=value" works too, "--" ends the options. Throws UsageError.
BsoOptions readOptions(const std::vector<std::string>& arguments);

// "2:345/6" -> zone 2, net 345, node 6; nothing else (no point, no domain, zone 1 and up).
bool parseNodeAddress(std::string_view text, NetAddress& address);

extern const char* const helpText;

}  // namespace marlowen::bso
