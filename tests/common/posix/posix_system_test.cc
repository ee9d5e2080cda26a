// The real system layer on real files: what its calls report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "common/system.h"
#include "support/fails_with.h"
#include "support/temp_folder.h"

namespace marlowen {
namespace {

namespace fs = std::filesystem;
using testing::failsWith;

std::unique_ptr<System> realSystem() {
  static char programName[] = "marlowen";
  static char* arguments[] = {programName, nullptr};
  return makeSystem(1, arguments);
}

TEST(PosixFile, ReportsAFullDiskAsError61) {
  const auto system = realSystem();
  const std::unique_ptr<File> full =
      system->openFile("/dev/full", OpenMode::updateOrCreate, NameCase::exact);
  ASSERT_NE(full, nullptr);
  EXPECT_THAT([&] { full->writeAt(0, "N T A.ZIP A.ZIP\r\n"); }, failsWith(ErrorNumber::diskFull));
  full->close();
}

TEST(PosixSystem, DeletesThroughTheLetterCaseMatch) {
  testing::TempFolder temp;
  temp.writeFile("In/File.TIC", "x");
  const auto system = realSystem();
  const std::string in = testing::dosPath(temp.path() / "IN");
  struct Case {
    const char* name;
    std::string path;
    DeleteOutcome outcome;
  };
  const Case cases[] = {
      {"a file taken for a folder", in + "\\FILE.TIC\\X", DeleteOutcome::notThere},
      {"found in another case", in + "\\FILE.tic", DeleteOutcome::deleted},
      {"missing after the case match", in + "\\FILE.tic", DeleteOutcome::notThere},
      {"folder missing", in + "\\NOWHERE\\FILE.TIC", DeleteOutcome::notThere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(system->deleteFile(c.path, NameCase::anyCase), c.outcome);
  }
  EXPECT_EQ(system->openFile(in + "\\FILE.TIC", OpenMode::updateOrRead, NameCase::anyCase),
            nullptr);
  EXPECT_THAT(
      [&] { system->openFile(in + "\\NOWHERE\\A", OpenMode::updateOrCreate, NameCase::anyCase); },
      failsWith(ErrorNumber::pathNotFound));
}

TEST(PosixSystem, WritesAndFlushesEveryFileOfABatchThatIsThere) {
  testing::TempFolder temp;
  // Enough files for many threads, the failures among them; the first in order is thrown.
  std::vector<std::string> names;
  for (int number = 0; number < 200; ++number) {
    names.push_back(testing::dosPath(temp.writeFile(std::to_string(number) + ".MSG", "message")));
  }
  ASSERT_EQ(::chmod((temp.path() / "150.MSG").c_str(), 0444), 0);
  names.insert(names.begin() + 120, testing::dosPath(temp.path() / "GONE.MSG"));
  fs::create_symlink("7.MSG", temp.path() / "LINK.MSG");
  const std::string link = testing::dosPath(temp.path() / "LINK.MSG");
  names.insert(names.begin() + 170, link);
  const auto system = realSystem();

  EXPECT_THAT([&] { system->writeToFiles(names, 2, "XY"); },
              failsWith(ErrorNumber::pathFileAccessError));
  for (int number = 0; number < 200; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(testing::readFile(temp.path() / (std::to_string(number) + ".MSG")),
              number == 150 ? "message" : "meXYage");
  }
  EXPECT_FALSE(fs::exists(temp.path() / "GONE.MSG"));

  EXPECT_THAT([&] { system->flushFiles(names); }, failsWith(ErrorNumber::pathFileAccessError));
  std::erase(names, link);
  system->flushFiles(names);
  EXPECT_FALSE(fs::exists(temp.path() / "GONE.MSG"));
}

}  // namespace
}  // namespace marlowen
