#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_system.h"

namespace marlowen::testing {

// Every file of a system by its full path ("/mail/1.MSG"), with its bytes.
using FileTree = std::map<std::string, std::string>;

FileTree snapshotFiles(const FakeSystem& system);
// Every file under a real folder, named as from its root: <root>/mail/1.MSG -> "/mail/1.MSG".
FileTree snapshotFolder(const std::filesystem::path& root);

// Where the runs worked and what their command line said, as the fake names the folders.
struct MailLayout {
  std::string mailFolder = "/mail";
  std::string queueFolder = "/queue";
  std::string senderFilter = "ROBOT";  // upper-cased, as the program holds it
  std::string deleteSuffix = ".TIC";   // upper-cased
  std::int16_t defaultZone = 1;
};

// What must hold after any number of runs, each whole or stopped at any moment, that started
// from `before`:
// - a message is unchanged, or changed only in bytes 186-187, to FF FF;
// - every attached file of every message marked by the runs stands in its entry at least once;
// - every queue entry is what it was (or that cut at its Ctrl-Z), followed by whole lines of
//   messages the runs take (a line may stand more than once): no partial or corrupt line;
// - a file is deleted only when it is an entry without lines, or a converted message whose
//   entry held no lines, or such a message's suffix file; nothing is created but entries; no
//   other file changes.
// `lastRunCompleted`: the last run ended normally, so every message it had to convert is marked.
// Empty when everything holds; otherwise one text per fault.
std::vector<std::string> mailInvariantFaults(const MailLayout& layout, const FileTree& before,
                                             const FileTree& after, bool lastRunCompleted);

// The same, for EXPECT_TRUE: the faults, one a line, as the failure message.
::testing::AssertionResult mailInvariantsHold(const MailLayout& layout, const FileTree& before,
                                              const FileTree& after, bool lastRunCompleted);

}  // namespace marlowen::testing
