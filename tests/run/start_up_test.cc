// The program's start: the banner, the command line, the mail directory.
#include <gtest/gtest.h>

#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

const std::string banner = "Marlowen -=- a Flintmoor utility by Talvorne.\n";

TEST(startUp, EntersTheMailDirectoryInEveryForm) {
  MailFolders folders;
  folders.writeMessage("1.MSG", {.subject = "C:\\FILES\\A.ZIP"});
  const std::string queue = dosPath(folders.queue());
  const std::string mail = dosPath(folders.mail());
  struct Case {
    const char* name;
    std::string commandLine;
  };
  const Case cases[] = {
      {"absolute", mail + "/" + queue + "/robot"},
      {"drive and absolute", "d:" + mail + "/" + queue + "/robot"},
      {"drive and relative", "D:mail/" + queue + "/robot"},
      {"relative", "mail/" + queue + "/robot"},
      {"letter case of the folder", "MAIL/" + queue + "/robot"},
      {"trailing backslash", mail + "\\/" + queue + "/robot"},
      {"spaces around fields", "  " + mail + "  /  " + queue + " / robot "},
      {"tab as separator", mail + "\t" + queue + "\trobot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = folders.run(c.commandLine);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output.substr(0, std::string(startLines).size()), startLines);
    EXPECT_EQ(result.errorOutput, "");
  }
}

TEST(startUp, JoinsSeparateArgumentsWithSpaces) {
  MailFolders folders;
  folders.writeMessage("1.MSG", {.fromName = "File  Robot", .subject = "X.ZIP"});
  const ProgramResult result = runMarlowenProgram(
      {dosPath(folders.mail()) + "/" + dosPath(folders.queue()) + "/File", "Robot/.TIC"},
      folders.root());
  EXPECT_EQ(result.exitStatus, 0);
  // "FILE ROBOT" (one space) is not in "FILE  ROBOT": the message is skipped.
  EXPECT_NE(result.output.find("Skipping 1.MSG"), std::string::npos);
}

TEST(startUp, EndsThroughTheTrapOnABadCommandLine) {
  MailFolders folders;
  const std::string queue = dosPath(folders.queue());
  std::string twentySixWords;
  for (int word = 0; word < 26; ++word) {
    twentySixWords += "/W";
  }
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"no command line", {}},
      {"mail directory of spaces", {"\t  /" + queue}},
      {"help request", {"/?"}},
      {"wildcard", {"mai*/" + queue}},
      {"missing directory", {"nowhere/" + queue}},
      {"drive alone", {"C:/" + queue}},
      {"colon first", {":mail/" + queue}},
      {"drive that is no letter", {"1:mail/" + queue}},
      {"zone beyond 16 bits", {"mail/" + queue + "/ROBOT/.TIC/32768"}},
      {"twenty-six words", {"mail" + twentySixWords}},
      {"command text too long", {"mail/" + std::string(8200, 'Q')}},
      {"a file, not a directory", {"mail\\..\\mail\\..\\queue\\..\\mail\\1.MSG"}},
  };
  folders.writeMessage("1.MSG", {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = runMarlowenProgram(c.arguments, folders.root());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, banner + trapLines);
    EXPECT_EQ(result.errorOutput, "");
  }
  // Nothing was taken along the way.
  EXPECT_EQ(readFile(folders.mail() / "1.MSG"), messageBytes({}));
}

}  // namespace
}  // namespace marlowen::testing
