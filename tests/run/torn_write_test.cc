// A run killed in the middle of a write, at every write of a run, then run again to the end:
// the torn line stands as a line of its own, so no line is glued to it and no file is lost.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fakes/fake_system.h"
#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

void arrange(FakeSystem& system) {
  system.makeFolder("/mail");
  system.setCommandTail("\\mail/\\queue/Robot/.TIC");
  // Left without its line end by another program.
  system.writeFile("/queue/Q-00109L.007", "N T C:\\OUT\\OLD.ZIP OLD.ZIP");
  system.writeFile("/mail/1.MSG", messageBytes({.subject = "C:\\OUT\\A1.ZIP C:\\OUT\\A2.ZIP"}));
  system.writeFile("/mail/2.MSG", messageBytes({.subject = "B1.ZIP B2.ZIP", .destNode = 7}));
  system.writeFile("/mail/3.MSG", messageBytes({.subject = "C1.ZIP", .destNode = 7}));
}

std::vector<std::string> linesOf(const std::string& entry) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < entry.size()) {
    const std::size_t end = entry.find("\r\n", start);
    lines.push_back(entry.substr(start, end == std::string::npos ? end : end + 2 - start));
    start = end == std::string::npos ? entry.size() : end + 2;
  }
  return lines;
}

std::set<std::string> entryLines(const FakeSystem& system) {
  std::set<std::string> lines;
  for (const std::string& path : system.filePaths()) {
    if (path.starts_with("/queue/")) {
      for (const std::string& line : linesOf(*system.file(path))) {
        lines.insert(line);
      }
    }
  }
  return lines;
}

TEST(tornWrite, LeavesNoGluedLineAndLosesNoFile) {
  FakeSystem whole;
  arrange(whole);
  ASSERT_EQ(runOnFake(whole).exitStatus, 0);
  const std::uint64_t operations = whole.operations();
  const std::set<std::string> wanted = entryLines(whole);
  ASSERT_EQ(wanted.size(), 6u);

  for (std::uint64_t k = 0; k < operations; ++k) {
    if (!whole.operationLog()[k].starts_with("write /queue/")) {
      continue;
    }
    // Torn after its first byte, part-way, and just before its LF.
    for (const std::size_t torn : {std::size_t{1}, std::size_t{9}, std::size_t{16}}) {
      SCOPED_TRACE(::testing::Message()
                   << "killed in " << whole.operationLog()[k] << " after " << torn << " bytes");
      FakeSystem system;
      arrange(system);
      system.stopMidWrite(k, torn);
      ASSERT_EQ(runOnFakeUntilStopped(system).exitStatus, -1);
      system.runFreely();
      ASSERT_EQ(runOnFake(system).exitStatus, 0);

      for (const char* message : {"/mail/1.MSG", "/mail/2.MSG", "/mail/3.MSG"}) {
        EXPECT_EQ(system.file(message)->substr(186, 2), "\xFF\xFF") << message;
      }
      const std::set<std::string> found = entryLines(system);
      for (const std::string& line : wanted) {
        EXPECT_TRUE(found.contains(line)) << "lost: " << line;
      }
      // Every other line is a torn start of a wanted one, ended on its own.
      for (const std::string& line : found) {
        if (wanted.contains(line)) {
          continue;
        }
        const std::string text = line.substr(0, line.size() - 2);
        const bool tornStart =
            line.ends_with("\r\n") &&
            std::any_of(wanted.begin(), wanted.end(),
                        [&](const std::string& whole_) { return whole_.starts_with(text); });
        EXPECT_TRUE(tornStart) << "glued or corrupt: " << line;
      }
    }
  }
}

}  // namespace
}  // namespace marlowen::testing
