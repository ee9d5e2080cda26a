#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace marlowen::testing {

// The command that starts a program of the same build (marlowen unless `binary` names another)
// with `arguments`: the program itself, or for a build for another machine its emulator first
// (MARLOWEN_EMULATOR, "|" between its parts).
inline std::vector<std::string> marlowenCommand(const std::vector<std::string>& arguments,
                                                const char* binary = MARLOWEN_BINARY) {
  std::vector<std::string> command;
#ifdef MARLOWEN_EMULATOR
  for (std::string_view rest = MARLOWEN_EMULATOR; !rest.empty();) {
    const std::size_t bar = std::min(rest.find('|'), rest.size());
    command.emplace_back(rest.substr(0, bar));
    rest.remove_prefix(std::min(bar + 1, rest.size()));
  }
#endif
  command.emplace_back(binary);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace marlowen::testing
