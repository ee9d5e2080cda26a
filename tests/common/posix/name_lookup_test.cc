// Letter-case lookups on real folders: exact names first, each folder read once, kept up to
// date by the run's own creates and deletes.
#include "common/posix/name_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "support/file_system_probe.h"
#include "support/temp_folder.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

// Looks up `path` as lstat would, and tells every path tried.
struct Looker {
  posix::NameLookup lookup;
  std::vector<std::string> tried;

  // The path that was found, or "" when nothing was.
  std::string find(const std::string& path, NameCase nameCase) {
    tried.clear();
    std::string found;
    const int result = lookup.withCaseFallback(path, nameCase, [&](const std::string& candidate) {
      tried.push_back(candidate);
      struct stat status {};
      const int looked = ::lstat(candidate.c_str(), &status);
      if (looked == 0) {
        found = candidate;
      }
      return looked;
    });
    EXPECT_EQ(result == 0, !found.empty());
    return found;
  }
};

TEST(NameLookup, TriesTheExactNameAloneWhenItIsThere) {
  TempFolder temp;
  const std::string file = temp.writeFile("Queue/A.TIC", "x").string();
  Looker looker;
  EXPECT_EQ(looker.find(file, NameCase::anyCase), file);
  EXPECT_EQ(looker.tried, std::vector<std::string>{file});
}

TEST(NameLookup, ResolvesAFolderOnceAndGoesThereDirectly) {
  TempFolder temp;
  if (letterCasesIn(temp.path()) != LetterCases::toldApart) {
    GTEST_SKIP() << noLetterCases << ": the program's own letter-case match is not used";
  }
  temp.writeFile("Queue/Q-00109L.006", "x");
  const std::string root = temp.path().string();
  Looker looker;
  EXPECT_EQ(looker.find(root + "/QUEUE/Q-00109L.006", NameCase::exact),
            root + "/Queue/Q-00109L.006");
  EXPECT_EQ(looker.tried.size(), 2U);
  // The last part is not matched under the exact rule.
  EXPECT_EQ(looker.find(root + "/QUEUE/q-00109l.006", NameCase::exact), "");
  EXPECT_EQ(looker.tried, std::vector<std::string>{root + "/Queue/q-00109l.006"});
  EXPECT_EQ(looker.find(root + "\\QUEUE\\Q-00109L.006", NameCase::exact),
            root + "/Queue/Q-00109L.006");
  EXPECT_EQ(looker.tried, std::vector<std::string>{root + "/Queue/Q-00109L.006"});
  EXPECT_EQ(looker.lookup.withFolderResolved(root + "\\QUEUE\\Q-00109L.007"),
            root + "/Queue/Q-00109L.007");
  EXPECT_EQ(looker.lookup.withFolderResolved("C:Q-00109L.007"), "Q-00109L.007");
}

TEST(NameLookup, ReadsAFolderOnceAndFollowsTheRunsOwnChanges) {
  TempFolder temp;
  if (letterCasesIn(temp.path()) != LetterCases::toldApart) {
    GTEST_SKIP() << noLetterCases << ": the program's own letter-case match is not used";
  }
  const std::string root = temp.path().string();
  temp.writeFile("files/a.tic", "1");
  temp.writeFile("files/A.tic", "2");
  Looker looker;
  const std::string first = looker.find(root + "/files/A.TIC", NameCase::anyCase);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(looker.tried.size(), 2U);

  // Deleted by the run: the other match is found next.
  fs::remove(first);
  looker.lookup.noteDeleted(first);
  const std::string second = looker.find(root + "/files/A.TIC", NameCase::anyCase);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  fs::remove(second);
  looker.lookup.noteDeleted(second);

  // Nothing left: the exact attempt alone, the folder is not read again.
  EXPECT_EQ(looker.find(root + "/files/A.TIC", NameCase::anyCase), "");
  EXPECT_EQ(looker.tried.size(), 1U);

  // A file another program makes is found by its exact name only; one the run makes, by any.
  temp.writeFile("files/Other.tic", "3");
  EXPECT_EQ(looker.find(root + "/files/OTHER.TIC", NameCase::anyCase), "");
  temp.writeFile("files/Made.tic", "4");
  looker.lookup.noteCreated(root + "/files/Made.tic");
  EXPECT_EQ(looker.find(root + "/files/MADE.TIC", NameCase::anyCase), root + "/files/Made.tic");
  EXPECT_EQ(looker.find(root + "/files/Other.tic", NameCase::anyCase), root + "/files/Other.tic");
}

TEST(NameLookup, LeavesWhatMatchesNothingAsWritten) {
  TempFolder temp;
  if (letterCasesIn(temp.path()) != LetterCases::toldApart) {
    GTEST_SKIP() << noLetterCases << ": the program's own letter-case match is not used";
  }
  temp.makeFolder("mail");
  const std::string root = temp.path().string();
  Looker looker;
  EXPECT_EQ(looker.find(root + "/NOWHERE/A.TIC", NameCase::anyCase), "");
  EXPECT_EQ(looker.tried, std::vector<std::string>{root + "/NOWHERE/A.TIC"});
  EXPECT_EQ(looker.find(root + "/MAIL/..", NameCase::anyCase), root + "/mail/..");
}

}  // namespace
}  // namespace marlowen::testing
