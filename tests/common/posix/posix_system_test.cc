// The real system layer on real files: what its calls report.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/system.h"
#include "support/fails_with.h"
#include "support/temp_folder.h"

namespace marlowen {
namespace {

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

}  // namespace
}  // namespace marlowen
