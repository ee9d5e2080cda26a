// DOS paths as this system names them: the mapping, and the letter-case match on disk.
#include "common/posix/posix_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/letter_case.h"
#include "common/posix/name_lookup.h"
#include "support/file_system_probe.h"
#include "support/temp_folder.h"

namespace marlowen::posix {
namespace {

using marlowen::testing::dosPath;
using marlowen::testing::TempFolder;

// The path a look at `dosPath` ends at: as written, or its letter-case match on disk.
std::string resolvePath(const std::string& dosPath, NameCase nameCase) {
  // A new lookup for each call, so nothing learned about a folder in one case carries over to the
  // next.
  NameLookup lookup;
  std::string attempted;
  // The result is dropped because some cases are meant to find nothing; attempted tells which path
  // was tried last either way.
  lookup.withCaseFallback(
      dosPath, nameCase,
      [](const std::string& candidate) {
        struct stat status {};
        // lstat fails on an empty path, so the current folder is looked at instead. The candidate
        // itself stays empty, which is why an empty path resolves to an empty path.
        return ::lstat(candidate.empty() ? "." : candidate.c_str(), &status);
      },
      &attempted);
  return attempted;
}

TEST(folderPart, IsThePathUpToItsLastSlash) {
  EXPECT_EQ(folderPart("/queue/Q-00109L.006"), "/queue");
  EXPECT_EQ(folderPart("queue/sub/A.TIC"), "queue/sub");
  // The root keeps its slash: an empty result would mean a name without a folder, as in the next
  // line.
  EXPECT_EQ(folderPart("/A.TIC"), "/");
  EXPECT_EQ(folderPart("1.MSG"), "");
}

TEST(mapPath, DropsADrivePrefixAndTurnsBackslashesIntoSlashes) {
  struct Case {
    const char* dosPath;
    const char* mapped;
  };
  // For C:\IN\FILE.TIC the first two characters go and each backslash turns, giving /IN/FILE.TIC.
  // Without a slash after the drive, as in d:in\file.tic, the path stays relative. Two backslashes
  // become two slashes and are not merged.
  const Case cases[] = {
      {"C:\\IN\\FILE.TIC", "/IN/FILE.TIC"},
      {"d:in\\file.tic", "in/file.tic"},
      {"C:", ""},
      {"\\MAIL", "/MAIL"},
      {"..\\queue", "../queue"},
      {"1:\\IN", "1:/IN"},  // no drive letter, kept
      {"CD:\\IN", "CD:/IN"},
      {":\\IN", ":/IN"},
      {"IN\\C:\\X", "IN/C:/X"},  // a drive only at the start
      {"\\\\", "//"},
      {"a/b", "a/b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosPath);
    EXPECT_EQ(mapPath(c.dosPath), c.mapped);
  }
}

TEST(NameLookup, MatchesPartsThatAreNotThereAsWrittenRegardlessOfCase) {
  TempFolder temp;
  // Where the file system ignores letter case, the first lstat succeeds on the spelling as
  // written, and the on-disk spellings expected below would not come back.
  if (testing::letterCasesIn(temp.path()) != testing::LetterCases::toldApart) {
    GTEST_SKIP() << testing::noLetterCases << ": the program's own letter-case match is not used";
  }
  temp.writeFile("Mail/In/File.TIC", "x");
  temp.writeFile("Mail/In/other.zip", "x");
  const std::string root = temp.path().string();
  // The drive prefix goes through the lookup as well; the expected paths start at root, without
  // it.
  const std::string dosRoot = "C:" + dosPath(temp.path());
  struct Case {
    const char* name;
    std::string dosPath;
    NameCase nameCase;
    std::string resolved;
  };
  // Parts are matched one by one. In \mail\Nowhere\FILE.TIC the first becomes Mail, Nowhere has no
  // match, and the rest stays as written. Dot parts pass through, and IN is matched again after
  // the step back up.
  const Case cases[] = {
      {"as written", dosRoot + "\\Mail\\In\\File.TIC", NameCase::exact, root + "/Mail/In/File.TIC"},
      {"folders in another case", dosRoot + "\\MAIL\\in\\File.TIC", NameCase::exact,
       root + "/Mail/In/File.TIC"},
      {"last part kept when exact", dosRoot + "\\MAIL\\IN\\FILE.TIC", NameCase::exact,
       root + "/Mail/In/FILE.TIC"},
      {"last part matched for any case", dosRoot + "\\MAIL\\IN\\FILE.TIC", NameCase::anyCase,
       root + "/Mail/In/File.TIC"},
      {"folder path", dosRoot + "\\mail\\in", NameCase::anyCase, root + "/Mail/In"},
      {"no match stays as written", dosRoot + "\\mail\\Nowhere\\FILE.TIC", NameCase::anyCase,
       root + "/Mail/Nowhere/FILE.TIC"},
      {"a longer name is no match", dosRoot + "\\mail\\in\\other.zipx", NameCase::anyCase,
       root + "/Mail/In/other.zipx"},
      {"dot parts kept", dosRoot + "\\mail\\.\\IN\\..\\in\\other.ZIP", NameCase::anyCase,
       root + "/Mail/./In/../In/other.zip"},
      {"empty path", "", NameCase::anyCase, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolvePath(c.dosPath, c.nameCase), c.resolved);
  }
}

TEST(sameIgnoringCase, FoldsTheLettersAToZOnly) {
  EXPECT_TRUE(sameIgnoringCase("a.MSG", "A.msg"));
  EXPECT_FALSE(sameIgnoringCase("\x84.MSG", "\x8E.MSG"));  // code page 437 letters differ
  EXPECT_FALSE(sameIgnoringCase("A.MSG", "A.MSGX"));
  EXPECT_TRUE(endsWithIgnoringCase("lower.msg", ".MSG"));
  // The text is shorter than the suffix, three characters against four, and has to be refused
  // rather than compared from before its start.
  EXPECT_FALSE(endsWithIgnoringCase("MSG", ".MSG"));
}

}  // namespace
}  // namespace marlowen::posix
