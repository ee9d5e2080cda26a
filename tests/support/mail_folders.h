#pragma once

#include <filesystem>
#include <string>

#include "support/message_builder.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace marlowen::testing {

// A temporary system with a mail folder "mail" and a queue folder "queue", and the program run
// on them with a command line written as a sysop would write it.
class MailFolders {
 public:
  MailFolders();

  const std::filesystem::path& root() const { return temp_.path(); }
  const std::filesystem::path& mail() const { return mail_; }
  const std::filesystem::path& queue() const { return queue_; }

  std::filesystem::path writeMessage(const std::string& name, const MessageFields& fields) const;
  std::filesystem::path writeFile(const std::string& relative, const std::string& bytes) const {
    return temp_.writeFile(relative, bytes);
  }

  // "<mail>/<queue>/<filter>/<suffix>[/<zone>]" with both folders written with backslashes.
  std::string commandLine(const std::string& filter = "Robot", const std::string& suffix = ".TIC",
                          const std::string& zone = "") const;
  // Runs the program with `commandLine()` (or the given one), from the root folder.
  ProgramResult run(const std::string& commandLine) const;
  ProgramResult run() const { return run(commandLine()); }

 private:
  TempFolder temp_;
  std::filesystem::path mail_;
  std::filesystem::path queue_;
};

// The bytes of a message file as the program leaves it once it has taken it.
std::string markedCopy(std::string messageBytes);

}  // namespace marlowen::testing
