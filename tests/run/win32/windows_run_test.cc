// Whole runs of marlowen.exe where Windows differs: CR LF logs, files other programs hold,
// file names in the OEM code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

// Holds `file` open as another program would, by default sharing it with nobody.
class HeldOpen {
 public:
  explicit HeldOpen(const fs::path& file, DWORD access = GENERIC_READ | GENERIC_WRITE,
                    DWORD share = 0)
      : handle_(CreateFileW(file.c_str(), access, share, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
  }
  ~HeldOpen() { CloseHandle(handle_); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

 private:
  HANDLE handle_;
};

TEST(windowsRun, EndsLogLinesWithCarriageReturnAndLineFeed) {
  MailFolders folders;
  folders.writeMessage("1.MSG", {.fromName = "Joe"});
  folders.writeMessage("2.MSG", {.subject = "A.ZIP"});
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  const std::string arrow =
      dosPath(folders.mail()) + "\\2.MSG-->" + dosPath(folders.queue()) + "\\Q-00109L.006";
  std::string arrowRows;
  for (std::size_t start = 0; start < arrow.size(); start += 80) {
    arrowRows += arrow.substr(start, 80) + "\r\n";
  }
  // The skip line still ends in a lone carriage return, so the next line overwrites it.
  EXPECT_EQ(result.rawOutput,
            "Marlowen -=- a Flintmoor utility by Talvorne.\r\n\r\nScanning *.MSG headers...\r\n"
            "\r\nSkipping 1.MSG      \rFrom: 1:234/5.0       To: 1:345/6.0\r\n" +
                arrowRows + std::string(79, ' ') + "\r\nFinished!\r\n");
}

TEST(windowsRun, StopsAtAFileAnotherProgramHoldsOpen) {
  MailFolders folders;
  const MessageFields fields{.subject = "A.ZIP"};
  const fs::path message = folders.writeMessage("1.MSG", fields);
  {
    const HeldOpen held(message);
    const ProgramResult result = folders.run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, std::string(startLines) + trapLines);
  }
  EXPECT_EQ(readFile(message), messageBytes(fields));

  // The mailer holds the entry: the message is not marked, and the next run converts it.
  const fs::path entry = folders.writeFile("queue/Q-00109L.006", "");
  {
    const HeldOpen held(entry);
    EXPECT_EQ(folders.run().exitStatus, 1);
  }
  EXPECT_EQ(readFile(message), messageBytes(fields));
  EXPECT_EQ(readFile(entry), "");
  EXPECT_EQ(folders.run().exitStatus, 0);
  EXPECT_EQ(readFile(entry), "N T A.ZIP A.ZIP\r\n");
}

// A tosser still writing a message, or a viewer showing it, lets others read it but not write
// it: the run passes over such a message that it would not take, and stops at one it would,
// before any queue line.
TEST(windowsRun, ReadsAMessageAnotherProgramLetsOthersRead) {
  struct Case {
    const char* holder;
    DWORD access;
    DWORD share;
  };
  const Case cases[] = {
      {"a viewer sharing reading", GENERIC_READ, FILE_SHARE_READ},
      {"a tosser sharing reading", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
      {"a tosser sharing reading and writing", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    MailFolders folders;
    const MessageFields inbound{.fromName = "Joe", .subject = "B.ZIP"};
    const MessageFields taken{.subject = "A.ZIP"};
    const fs::path skipped = folders.writeMessage("1.MSG", inbound);
    const fs::path message = folders.writeMessage("2.MSG", taken);
    {
      const HeldOpen held(message, c.access, c.share);
      const ProgramResult result = folders.run();
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.output, std::string(startLines) + "Skipping 1.MSG      \r" + trapLines);
      EXPECT_TRUE(fs::is_empty(folders.queue()));
    }
    EXPECT_EQ(readFile(message), messageBytes(taken));
    {
      const HeldOpen held(skipped, c.access, c.share);
      const ProgramResult result = folders.run();
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(readFile(folders.queue() / "Q-00109L.006"), "N T A.ZIP A.ZIP\r\n");
    }
    EXPECT_EQ(readFile(skipped), messageBytes(inbound));
    EXPECT_EQ(readFile(message), markedCopy(messageBytes(taken)));
  }
}

TEST(windowsRun, NamesFilesInTheOemCodePage) {
  MailFolders folders;
  // "R\x84GER.TIC" in code page 437 is "R\u00c4GER.TIC"; Windows compares without letter case.
  const fs::path tic = folders.mail() / L"r\u00e4ger.tic";
  folders.writeFile("mail/other.tic", "x");
  std::ofstream(tic) << "x";
  ASSERT_TRUE(fs::exists(tic));
  const fs::path message =
      folders.writeMessage("1.MSG", {.subject = "R\x84GER.TIC", .attribute = 0xFFFF});
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_FALSE(fs::exists(message));
  EXPECT_FALSE(fs::exists(tic));
  EXPECT_TRUE(fs::exists(folders.mail() / "other.tic"));
}

TEST(windowsRun, PassesOverAMessageWhoseNameTheCodePageCannotHold) {
  MailFolders folders;
  const MessageFields fields{.subject = "A.ZIP"};
  const fs::path message = folders.mail() / L"\u4e2d.MSG";
  std::ofstream(message, std::ios::binary) << messageBytes(fields);
  const ProgramResult result = folders.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, std::string(startLines) + "Skipping ?.MSG      \r" + finishLines);
  EXPECT_EQ(readFile(message), messageBytes(fields));
  EXPECT_TRUE(fs::is_empty(folders.queue()));
}

}  // namespace
}  // namespace marlowen::testing
