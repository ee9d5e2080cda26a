// The command tail as a sysop or a broken batch file might type it: the settings it gives, and
// a whole run started with it on a small system that holds mail, a queue and other files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "common/error_number.h"
#include "common/upper_case.h"
#include "fakes/fake_system.h"
#include "fuzz/fuzz_require.h"
#include "run/settings.h"
#include "support/mail_invariants.h"
#include "support/message_builder.h"

namespace marlowen::testing {
namespace {

std::optional<RunSettings> checkSettings(std::string_view tail) {
  WordList sharedWords;
  RunSettings settings;
  try {
    settings = readSettings(tail, sharedWords);
  } catch (const RunError& error) {
    // Too long a tail, more than 25 fields, or a zone beyond 16 bits.
    require(error.number() == ErrorNumber::stringTooLong ||
                error.number() == ErrorNumber::subscriptOutOfRange ||
                error.number() == ErrorNumber::overflow,
            "readSettings fails only with error 15, 9 or 6");
    return std::nullopt;
  }
  require(settings.commandText.empty() || settings.commandText.front() != ' ',
          "no leading space in commandText");
  require(tail.ends_with(settings.commandText), "commandText is the tail without its front");
  for (const std::string* field : {&settings.mailDirectory, &settings.queueDirectory,
                                   &settings.senderFilter, &settings.deleteSuffix}) {
    require(field->find_first_of("/\t") == std::string::npos, "a field holds no separator");
    require(field->empty() || (field->front() != ' ' && field->back() != ' '),
            "a field has no spaces at its ends");
  }
  require(settings.commandText.find(settings.mailDirectory) != std::string::npos &&
              settings.commandText.find(settings.queueDirectory) != std::string::npos,
          "the directories stand in the command text as written");
  require(upperCase(settings.senderFilter) == settings.senderFilter, "the filter is upper-cased");
  require(upperCase(settings.deleteSuffix) == settings.deleteSuffix, "the suffix is upper-cased");
  if (sharedWords.count < 5) {
    require(settings.defaultZone == 1, "an absent zone is 1");
  }
  return settings;
}

// A DOS folder as the fake names it when given from its root folder: "C:\MAIL" -> "/MAIL".
std::string fakeFolder(std::string_view dosFolder) {
  if (dosFolder.size() >= 2 && dosFolder[1] == ':') {
    dosFolder.remove_prefix(2);
  }
  std::string folder(dosFolder);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder;
}

// A run with the tail on a mail folder holding a new message, a converted one whose entry the
// mailer has removed, and one from another sender. When the tail names /mail and /queue, the
// mail invariants hold for the filter, suffix and zone it gives; whatever it names, a message
// changes only in its attribute or is deleted by a clean-up.
void checkRun(std::string_view tail, const std::optional<RunSettings>& settings) {
  FakeSystem system;
  system.makeFolder("/mail");
  system.makeFolder("/queue");
  const std::string messages[] = {
      messageBytes({.subject = "C:\\IN\\A.TIC B.ZIP"}),
      messageBytes({.subject = "\\IN\\OLD.TIC", .attribute = 0xFFFF}),
      messageBytes({.fromName = "Joe Sysop", .subject = "\\IN\\JOE.TIC"}),
  };
  for (std::size_t index = 0; index < std::size(messages); ++index) {
    system.writeFile("/mail/" + std::to_string(index + 1) + ".MSG", messages[index]);
  }
  for (const char* attached : {"/IN/A.TIC", "/IN/B.ZIP", "/IN/OLD.TIC", "/IN/JOE.TIC"}) {
    system.writeFile(attached, "file");
  }
  system.setCommandTail(std::string(tail));
  const FileTree before = snapshotFiles(system);

  const FakeRun run = runOnFake(system);
  require(run.exitStatus == 0 || run.exitStatus == 1, "exit status 0 or 1");
  require(run.console.starts_with("Marlowen -=- a Flintmoor utility by Talvorne.\n"),
          "the banner comes first");
  const std::string_view end = run.exitStatus == 0 ? "Finished!\n"
                                                   : "Oh oh!  Orrick must have messed something up "
                                                     "in the code.\nExiting with ErrorLevel = 1.\n";
  require(run.console.ends_with(end), "the run ends with Finished! or the trap's lines");
  const FileTree after = snapshotFiles(system);
  for (std::size_t index = 0; index < std::size(messages); ++index) {
    const auto found = after.find("/mail/" + std::to_string(index + 1) + ".MSG");
    require(found == after.end() || (found->second.size() == messages[index].size() &&
                                     found->second.compare(0, 186, messages[index], 0, 186) == 0),
            "a message changes only in its attribute");
  }
  if (settings && fakeFolder(settings->mailDirectory) == "/mail" &&
      fakeFolder(settings->queueDirectory) == "/queue") {
    const MailLayout layout{.senderFilter = settings->senderFilter,
                            .deleteSuffix = settings->deleteSuffix,
                            .defaultZone = settings->defaultZone};
    requireMailInvariants(layout, before, after, run.exitStatus == 0);
  }
}

}  // namespace
}  // namespace marlowen::testing

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  marlowen::testing::checkRun(tail, marlowen::testing::checkSettings(tail));
  return 0;
}
