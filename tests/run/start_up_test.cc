// The program's start: the banner, the command line, the mail directory.
#include <gtest/gtest.h>

#include "support/mail_folders.h"
#ifdef _WIN32
#include "support/win32/run_program.h"
#endif

namespace marlowen::testing {
namespace {

// Runs that fail before the scan print this line and then the trap text, so they are compared with
// it and not with the longer startLines.
const std::string banner = "Marlowen -=- a Flintmoor utility by Talvorne.\n";

TEST(startUp, EntersTheMailDirectoryInEveryForm) {
  MailFolders folders;
  // All the cases share this message: the first run marks it and the later ones find it marked, so
  // the checks below keep to what the runs have in common.
  folders.writeMessage("1.MSG", {.subject = "C:\\FILES\\A.ZIP"});
  // Backslashes matter here, since a forward slash inside a path would end the field.
  const std::string queue = dosPath(folders.queue());
  const std::string mail = dosPath(folders.mail());
  struct Case {
    const char* name;
    std::string commandLine;
  };
  const Case cases[] = {
      {"absolute", mail + "/" + queue + "/robot"},
#ifdef _WIN32
      // The folders lie on a real drive, C: under Wine; its Z: is the Linux root.
      {"drive and absolute", "c:" + mail.substr(2) + "/" + queue + "/robot"},
      {"drive and relative", mail.substr(0, 2) + "mail/" + queue + "/robot"},
      {"another drive", dosPath(pathOnDriveZ(folders.mail())) + "/" + queue + "/robot"},
#else
      {"drive and absolute", "d:" + mail + "/" + queue + "/robot"},
      {"drive and relative", "D:mail/" + queue + "/robot"},
#endif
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
    // Only the start is compared, as what follows depends on the message's state. An output
    // shorter than startLines compares unequal without a range error.
    EXPECT_EQ(result.output.substr(0, std::string(startLines).size()), startLines);
    EXPECT_EQ(result.errorOutput, "");
  }
}

TEST(startUp, JoinsSeparateArgumentsWithSpaces) {
  MailFolders folders;
  // If the second argument were lost, the filter would be FILE, which this sender contains, and
  // the message would be taken instead of skipped.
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
    // With "mail" in front, the tail built from this holds 27 words, beyond what the word list can
    // take.
    twentySixWords += "/W";
  }
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  // The causes differ but the expected output is the same. For example, 32768 is one above the
  // largest signed 16-bit zone, and the 8200 characters of one queue field alone pass the 8174 a
  // command text may have.
  const Case cases[] = {
      {"no command line", {}},
      {"mail directory of spaces", {"\t  /" + queue}},
      {"help request", {"/?"}},
      {"wildcard", {"mai*/" + queue}},
      {"missing directory", {"nowhere/" + queue}},
      {"drive alone", {"C:/" + queue}},
      {"colon first", {":mail/" + queue}},
      {"drive that is no letter", {"1:mail/" + queue}},
#ifdef _WIN32
      {"letter of no drive", {"Q:\\/" + queue}},
      {"a drive's missing directory", {"Z:\\no\\such\\folder/" + queue}},
#endif
      {"zone beyond 16 bits", {"mail/" + queue + "/ROBOT/.TIC/32768"}},
      {"twenty-six words", {"mail" + twentySixWords}},
      {"command text too long", {"mail/" + std::string(8200, 'Q')}},
      {"a file, not a directory", {"mail\\..\\mail\\..\\queue\\..\\mail\\1.MSG"}},
  };
  // Written before the loop because the last case needs 1.MSG to exist: it must be refused as a
  // file, not as a missing name.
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

#ifdef _WIN32
TEST(startUp, EntersTheDirectoryADriveKeeps) {
  MailFolders folders;
  folders.writeMessage("1.MSG", {.subject = "A.ZIP"});
  // No backslash follows the colon, so "mail" is looked up from the current directory kept for
  // drive Z:.
  const std::string tail = " z:mail/" + dosPath(folders.queue()) + "/robot";
  // The run starts on drive C:, with Z:'s own current directory in the environment, where
  // Windows keeps it.
  const std::string driveZ = "=Z:=" + dosPath(pathOnDriveZ(folders.root()));
  const ProgramResult result = runWithCommandTail(tail, folders.root(), {driveZ});
  EXPECT_EQ(result.exitStatus, 0);
  // The mark proves that the folder entered was the one under folders.root(), which a zero exit
  // status alone would not.
  EXPECT_EQ(readFile(folders.mail() / "1.MSG"), markedCopy(messageBytes({.subject = "A.ZIP"})));

  // Without one, Z:'s current directory is its root, where there is no mail folder.
  const ProgramResult fromTheRoot = runWithCommandTail(tail, folders.root());
  EXPECT_EQ(fromTheRoot.exitStatus, 1);
  EXPECT_EQ(fromTheRoot.output, banner + trapLines);
}
#endif

}  // namespace
}  // namespace marlowen::testing
