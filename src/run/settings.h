#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/system.h"
#include "message/word_split.h"

namespace marlowen {

// The five settings of the command line, fixed for the run.
struct RunSettings {
  std::string commandText;
  std::string mailDirectory;
  std::string queueDirectory;
  std::string senderFilter;  // upper-cased
  std::string deleteSuffix;  // upper-cased
  std::int16_t defaultZone = 1;
};

// Takes the command tail apart: fields separated by "/" or TAB, spaces trimmed from the first
// four, filter and suffix upper-cased, zone from a fifth field given.
// "C:\NET\IN/C:\NET\OUT/File Robot/.tmp/2" -> C:\NET\IN, C:\NET\OUT, FILE ROBOT, .TMP, 2.
RunSettings readSettings(std::string_view commandTail, WordList& sharedWords);

// Makes the mail directory the working directory: the drive from its first character when it
// has a colon, the directory after that colon; "D:\MAIL", "D:MAIL" and "\MAIL" all work.
void enterMailDirectory(System& system, std::string_view mailDirectory);

}  // namespace marlowen
