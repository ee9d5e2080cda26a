#pragma once

// The messages a refused write of the message file stops the run at, and those it does not,
// with what the run shows for each.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/mail_folders.h"

namespace marlowen::testing {

struct RefusedWriteMessage {
  const char* name;
  MessageFields fields;
  bool stops;
};
inline const RefusedWriteMessage refusedWriteMessages[] = {
    {"new", {.subject = "A.ZIP"}, true},
    {"converted", {.subject = "A.ZIP", .attribute = 0xFFFF}, true},
    {"another sender", {.fromName = "Joe", .subject = "A.ZIP"}, false},
    {"from elsewhere", {.subject = "A.ZIP", .attribute = 0x0010}, false},
};

// A taken message stops the run before any queue line, its file unchanged; any other is skipped.
inline void expectRefusedWriteOutcome(const RefusedWriteMessage& c, const ProgramResult& result,
                                      const MailFolders& folders,
                                      const std::filesystem::path& message) {
  EXPECT_EQ(readFile(message), messageBytes(c.fields));
  EXPECT_TRUE(std::filesystem::is_empty(folders.queue()));
  if (c.stops) {
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, startLines + std::string(trapLines));
  } else {
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, startLines + std::string("Skipping 1.MSG      \r") + finishLines);
  }
}

}  // namespace marlowen::testing
