// One whole run on the fake system, fed one fuzzed message and the fuzzed contents of the queue
// entry its destination names, then a second run on what the first left; after each, the mail
// invariants (support/mail_invariants.h) hold, and the run ended with "Finished!" or the trap.
//
// Input: a 16-bit little-endian word, the message's length (bit 15 set: no entry file at all),
// then the message's bytes, then the entry's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_number.h"
#include "common/text_to_number.h"
#include "fakes/fake_system.h"
#include "fuzz/fuzz_require.h"
#include "message/kludge_scan.h"
#include "queue/queue_name.h"
#include "support/mail_invariants.h"

namespace marlowen::testing {
namespace {

const std::string messagePath = "/mail/1.MSG";
// Files the message may name but the run must leave alone, save a suffix delete.
const std::map<std::string, std::string> bystanders = {
    {"/IN/FILE.TIC", "tic"}, {"/files/WEEKLY.TIC", "tic"}, {"/files/WEEKLY.ZIP", "zip"},
    {"/IN/FILE.ZIP", "zip"}, {"/mail/in/a.tic", "a"},
};

std::uint16_t wordAt(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

// The destination's entry name through the program's own reading of addresses; the default
// when the message cannot name one (the run then fails before it writes).
std::string entryNameOf(std::string_view message) {
  if (message.size() < 190) {
    return "Q-00109L.006";
  }
  try {
    AddressPartTexts destination;
    AddressPartTexts origin;
    WordList sharedWords;
    scanKludgeLines(message.substr(190), destination, origin, sharedWords);
    const auto part = [](std::string_view text, std::int16_t fallback) {
      return text.empty() ? fallback : textToNumber(text);
    };
    const NetAddress address{
        part(destination.zone, 1),
        part(destination.net, static_cast<std::int16_t>(wordAt(message, 174))),
        part(destination.node, static_cast<std::int16_t>(wordAt(message, 166))),
        part(destination.point, 0)};
    return queueName(address);
  } catch (const RunError&) {
    return "Q-00109L.006";
  }
}

void checkRun(const FileTree& before, const FileTree& after, const FakeRun& run) {
  require(run.exitStatus == 0 || run.exitStatus == 1, "exit status 0 or 1");
  require(
      run.console.ends_with(run.exitStatus == 0 ? "Finished!\n" : "Exiting with ErrorLevel = 1.\n"),
      "the run ends with Finished! or the trap");
  const MailLayout layout{.senderFilter = "", .deleteSuffix = ".TIC"};
  requireMailInvariants(layout, before, after, run.exitStatus == 0);
}

}  // namespace
}  // namespace marlowen::testing

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marlowen::testing;
  if (size < 2) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint16_t header = wordAt(input, 0);
  const bool entryMissing = (header & 0x8000) != 0;
  const std::string_view rest = input.substr(2);
  const std::size_t messageLength = std::min<std::size_t>(header & 0x7FFF, rest.size());
  const std::string message(rest.substr(0, messageLength));
  const std::string entry(rest.substr(messageLength));
  const std::string entryName = entryNameOf(message);

  FakeSystem system;
  system.makeFolder("/mail");
  system.makeFolder("/queue");
  for (const auto& [path, bytes] : bystanders) {
    system.writeFile(path, bytes);
  }
  system.writeFile(messagePath, message);
  // Another destination's entry, which no run of this message may touch.
  system.writeFile(entryName == "Q-00109L.006" ? "/queue/Q-00209L.006" : "/queue/Q-00109L.006",
                   "N T OTHER.ZIP OTHER.ZIP\r\n");
  if (!entryMissing) {
    system.writeFile("/queue/" + entryName, entry);
  }
  system.setCommandTail("\\mail/\\queue/ /.TIC");

  const FileTree before = snapshotFiles(system);
  for (int run = 0; run < 2; ++run) {
    const FakeRun result = runOnFake(system);
    checkRun(before, snapshotFiles(system), result);
  }
  return 0;
}
