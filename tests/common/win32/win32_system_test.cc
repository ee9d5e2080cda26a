// The Windows system layer on real files: the run-time error each fault gives, the listing and
// the command tail.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <thread>

#include "common/system.h"
#include "common/win32/win32_paths.h"
#include "support/fails_with.h"
#include "support/temp_folder.h"
#include "support/win32/file_attributes.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

// A folder with a message, a read-only file and a subfolder, made the current directory (the
// system changes it) and left again afterwards.
class win32System : public ::testing::Test {
 protected:
  win32System() : system_(makeSystem(0, nullptr)) {
    temp_.writeFile("1.MSG", "message");
    makeReadOnly(temp_.writeFile("RO.MSG", "read-only"));
    temp_.makeFolder("FOLDER");
    fs::current_path(temp_.path());
  }
  ~win32System() override { fs::current_path(startedIn_); }

  // Holds `name` open as another program would, by default sharing it with nobody.
  HANDLE holdOpen(const std::string& name, DWORD access = GENERIC_READ | GENERIC_WRITE,
                  DWORD share = 0) {
    const HANDLE file = CreateFileA(name.c_str(), access, share, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    return file;
  }

  // The file at `name` as the program finds it now; one not there has no identity.
  FileAtName fileAt(const std::string& name) {
    const auto file = system_->openFile(name, OpenMode::updateOrRead, NameCase::exact);
    return {name, file ? file->identity() : FileIdentity{}};
  }

  const fs::path startedIn_ = fs::current_path();
  TempFolder temp_;
  std::unique_ptr<System> system_;
};

TEST_F(win32System, GivesTheRunTimeErrorOfEachFault) {
  struct Case {
    const char* name;
    std::function<void(System&)> call;
    ErrorNumber number;
  };
  const auto updateOrRead = [](const char* name) {
    return
        [name](System& system) { system.openFile(name, OpenMode::updateOrRead, NameCase::exact); };
  };
  const auto updateOrCreate = [](const char* name) {
    return [name](System& system) {
      system.openFile(name, OpenMode::updateOrCreate, NameCase::exact);
    };
  };
  const auto remove = [](const char* name) {
    return [name](System& system) { system.deleteFile(name, NameCase::exact); };
  };
  const auto writeMarks = [](const char* name) {
    return [name](System& system) {
      FileIdentity identity;
      if (const auto file = system.openFile(name, OpenMode::updateOrRead, NameCase::exact)) {
        identity = file->identity();
      }
      system.writeToFiles({{name, identity}}, 0, "x");
    };
  };
  const auto flushFolder = [](const char* path) {
    return [path](System& system) { system.flushFolder(path); };
  };
  const auto selectDrive = [](char letter) {
    return [letter](System& system) { system.selectDrive(letter); };
  };
  const auto changeDirectory = [](const char* path) {
    return [path](System& system) { system.changeDirectory(path); };
  };
  const Case cases[] = {
      {"letter of no drive", selectDrive('Q'), ErrorNumber::illegalFunctionCall},
      {"no letter", selectDrive('1'), ErrorNumber::illegalFunctionCall},
      {"empty path", changeDirectory(""), ErrorNumber::pathNotFound},
      {"wildcard", changeDirectory("FOLD*"), ErrorNumber::pathNotFound},
      {"missing directory", changeDirectory("NOWHERE"), ErrorNumber::pathNotFound},
      {"a file, not a directory", changeDirectory("1.MSG"), ErrorNumber::pathNotFound},
      {"entry in a missing folder", updateOrCreate("NOWHERE\\Q.006"), ErrorNumber::pathNotFound},
      {"read-only entry", updateOrCreate("RO.MSG"), ErrorNumber::pathFileAccessError},
      {"folder as a message", updateOrRead("FOLDER"), ErrorNumber::pathFileAccessError},
      {"read-only file deleted", remove("RO.MSG"), ErrorNumber::pathFileAccessError},
      {"folder deleted", remove("FOLDER"), ErrorNumber::pathFileAccessError},
      {"mark written to a read-only file", writeMarks("RO.MSG"), ErrorNumber::pathFileAccessError},
      {"mark written to a folder", writeMarks("FOLDER"), ErrorNumber::pathFileAccessError},
      {"missing folder flushed", flushFolder("NOWHERE"), ErrorNumber::pathNotFound},
      {"file flushed as a folder", flushFolder("1.MSG"), ErrorNumber::pathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT([&] { c.call(*system_); }, failsWith(c.number));
  }

  // A file another program holds open, shared with nobody: error 70 whatever is asked of it.
  const HANDLE held = holdOpen("1.MSG");
  const std::function<void(System&)> calls[] = {updateOrRead("1.MSG"), updateOrCreate("1.MSG"),
                                                remove("1.MSG"), writeMarks("1.MSG")};
  for (const auto& call : calls) {
    EXPECT_THAT([&] { call(*system_); }, failsWith(ErrorNumber::permissionDenied));
  }
  CloseHandle(held);
}

TEST_F(win32System, TellsWhatIsNotThere) {
  EXPECT_EQ(system_->openFile("MISSING.MSG", OpenMode::updateOrRead, NameCase::exact), nullptr);
  // A name no file can have, as a name the code page could not hold becomes.
  EXPECT_EQ(system_->openFile("A?B.MSG", OpenMode::updateOrRead, NameCase::exact), nullptr);
  for (const char* name : {"MISSING.TIC", "*.MSG", "1.MS?", "NOWHERE\\A.TIC"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(system_->deleteFile(name, NameCase::exact), DeleteOutcome::notThere);
  }
  EXPECT_TRUE(fs::exists(temp_.path() / "1.MSG"));
  EXPECT_EQ(system_->deleteFile("1.msg", NameCase::exact), DeleteOutcome::deleted);
  EXPECT_FALSE(fs::exists(temp_.path() / "1.MSG"));
}

TEST_F(win32System, OpensAReadOnlyMessageForReadingOnly) {
  const auto file = system_->openFile("RO.MSG", OpenMode::updateOrRead, NameCase::exact);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->writeAccess(), WriteAccess::readOnly);
  EXPECT_EQ(file->length(), 9);
  EXPECT_EQ(file->readAt(3, 100), "d-only");
  EXPECT_EQ(file->readAt(9, 10), "") << "a read at the end";
  EXPECT_EQ(file->readAt(100, 10), "") << "a read beyond the end";
  EXPECT_THAT([&] { file->writeAt(0, "x"); }, failsWith(ErrorNumber::pathFileAccessError));
  file->close();
  EXPECT_EQ(readFile(temp_.path() / "RO.MSG"), "read-only");
}

// Held by a program that lets others read it but not write it, or that writes it itself: the
// message is read all the same, and its mark is error 70.
TEST_F(win32System, OpensAMessageAnotherProgramHoldsForReadingOnly) {
  struct Case {
    const char* holder;
    DWORD access;
    DWORD share;
  };
  const Case cases[] = {
      {"a viewer sharing reading", GENERIC_READ, FILE_SHARE_READ},
      {"a writer sharing reading", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
      {"a writer sharing reading and writing", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    const HANDLE held = holdOpen("1.MSG", c.access, c.share);
    const auto file = system_->openFile("1.MSG", OpenMode::updateOrRead, NameCase::exact);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->writeAccess(), WriteAccess::heldElsewhere);
    EXPECT_EQ(file->readAt(0, 100), "message");
    EXPECT_THAT([&] { file->writeAt(0, "x"); }, failsWith(ErrorNumber::permissionDenied));
    file->close();
    CloseHandle(held);
  }
  EXPECT_EQ(readFile(temp_.path() / "1.MSG"), "message");
  // Once it is let go, it is opened for writing again.
  EXPECT_EQ(system_->openFile("1.MSG", OpenMode::updateOrRead, NameCase::exact)->writeAccess(),
            WriteAccess::granted);
}

TEST_F(win32System, WritesCutsAndFlushesAFile) {
  const auto file = system_->openFile("Q.006", OpenMode::updateOrCreate, NameCase::exact);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->writeAccess(), WriteAccess::granted);
  EXPECT_EQ(file->length(), 0);
  file->writeAt(0, "line one\r\n");
  file->writeAt(10, "line two\r\n");
  EXPECT_EQ(file->length(), 20);
  file->setLength(10);
  file->flush();
  file->close();
  EXPECT_EQ(readFile(temp_.path() / "Q.006"), "line one\r\n");
}

TEST_F(win32System, WritesAndFlushesEveryFileThatIsThere) {
  temp_.writeFile("2.MSG", "message");
  // The read-only file fails, the missing one is passed over, the others are written all the
  // same.
  EXPECT_THAT(
      [&] {
        system_->writeToFiles(
            {fileAt("1.MSG"), fileAt("RO.MSG"), fileAt("GONE.MSG"), fileAt("2.MSG")}, 2, "XY");
      },
      failsWith(ErrorNumber::pathFileAccessError));
  EXPECT_EQ(readFile(temp_.path() / "1.MSG"), "meXYage");
  EXPECT_EQ(readFile(temp_.path() / "2.MSG"), "meXYage");
  EXPECT_EQ(readFile(temp_.path() / "RO.MSG"), "read-only");
  EXPECT_FALSE(fs::exists(temp_.path() / "GONE.MSG"));
  system_->flushFiles({"1.MSG", "GONE.MSG", "2.MSG"});
  system_->flushFolder(".");
  system_->flushFolder("FOLDER");
  EXPECT_FALSE(fs::exists(temp_.path() / "GONE.MSG"));
}

// Another program deletes the message and writes a new one under its name, or saves a new one
// over it by rename, between the run's read and its mark or its delete: the new message is
// neither marked nor deleted.
TEST_F(win32System, MarksAndDeletesOnlyTheFileThatWasRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> replace;
  };
  const Case cases[] = {
      {"deleted and written anew",
       [this](const std::string& name) {
         fs::remove(temp_.path() / name);
         temp_.writeFile(name, "new one");
       }},
      {"saved over by rename",
       [this](const std::string& name) {
         temp_.writeFile(name + ".NEW", "new one");
         ASSERT_NE(MoveFileExA((name + ".NEW").c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING),
                   0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_.writeFile("3.MSG", "message");
    temp_.writeFile("4.MSG", "message");
    const FileAtName marked = fileAt("3.MSG");
    const FileAtName deleted = fileAt("4.MSG");
    c.replace("3.MSG");
    c.replace("4.MSG");
    system_->writeToFiles({marked}, 2, "XY");
    EXPECT_EQ(system_->deleteFileRead(deleted), DeleteOutcome::otherFile);
    EXPECT_EQ(readFile(temp_.path() / "3.MSG"), "new one");
    EXPECT_EQ(readFile(temp_.path() / "4.MSG"), "new one");
    system_->writeToFiles({fileAt("3.MSG")}, 2, "XY");
    EXPECT_EQ(readFile(temp_.path() / "3.MSG"), "neXYone");
    EXPECT_EQ(system_->deleteFileRead(fileAt("4.MSG")), DeleteOutcome::deleted);
    EXPECT_FALSE(fs::exists(temp_.path() / "4.MSG"));
    EXPECT_EQ(system_->deleteFileRead(deleted), DeleteOutcome::notThere);
    EXPECT_THAT([&] { system_->deleteFileRead(fileAt("RO.MSG")); },
                failsWith(ErrorNumber::pathFileAccessError));
  }
}

TEST_F(win32System, ListsVisibleMessageFilesInTheOrderWineGives) {
  for (const char* name : {"c.msg", "B.MSG", "a.Msg"}) {
    temp_.writeFile(name, "x");
  }
  makeHidden(temp_.writeFile("HIDDEN.MSG", "x"));
  makeSystemFile(temp_.writeFile("SYSTEM.MSG", "x"));
  temp_.writeFile("x.msgold", "x");
  temp_.writeFile("x.msg~", "x");
  temp_.makeFolder("DIR.MSG");
  // Wine, and NTFS, give the names sorted without regard to letter case. The read-only file is
  // listed: it is an ordinary file.
  EXPECT_EQ(system_->listFiles(".MSG"),
            (std::vector<std::string>{"1.MSG", "a.Msg", "B.MSG", "c.msg", "RO.MSG"}));
}

TEST_F(win32System, LocksAFolderByItsIdentity) {
  const std::unique_ptr<FolderLock> mine = system_->folderLock("FOLDER");
  const std::unique_ptr<FolderLock> sameFolder = system_->folderLock(".\\folder\\");
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(sameFolder, nullptr);
  EXPECT_EQ(mine->identity(), sameFolder->identity());
  EXPECT_NE(mine->identity(), system_->folderLock(".")->identity());
  EXPECT_EQ(system_->folderLock("NOWHERE"), nullptr);
  EXPECT_EQ(system_->folderLock("1.MSG"), nullptr);
  // A mutex is held by a thread: another thread stands for another run.
  const auto takenElsewhere = [&sameFolder] {
    bool taken = false;
    std::thread([&] {
      taken = sameFolder->take(false) == LockOutcome::taken;
      if (taken) {
        sameFolder->release();
      }
    }).join();
    return taken;
  };
  EXPECT_EQ(mine->take(false), LockOutcome::taken);
  EXPECT_FALSE(takenElsewhere());
  mine->release();
  EXPECT_TRUE(takenElsewhere());
  // A holder that ends without letting go leaves it abandoned, and it is taken all the same.
  std::thread([&sameFolder] { static_cast<void>(sameFolder->take(true)); }).join();
  EXPECT_EQ(mine->take(false), LockOutcome::taken);
  mine->release();
}

TEST(commandTailOf, CutsTheProgramNameAsTheCRuntimeDoes) {
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* tail;
  };
  const Case cases[] = {
      {L"MARLOWEN C:\\IN/C:\\OUT", L" C:\\IN/C:\\OUT"},
      {L"MARLOWEN", L""},
      {L"MARLOWEN\tIN", L"\tIN"},
      {L"\"C:\\A B\\MARLOWEN.EXE\" IN  /OUT ", L" IN  /OUT "},
      {L"C:\\\"A B\"\\M.EXE \"IN\"", L" \"IN\""},
      {L"M.EXE/IN", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.commandLine)));
    EXPECT_EQ(win32::commandTailOf(c.commandLine), c.tail);
  }
}

TEST(oemBytes, KeepsTheCodePageAndMarksWhatItCannotHold) {
  EXPECT_EQ(win32::oemBytes(L"R\u00e4ger"), "R\x84ger");
  EXPECT_EQ(win32::oemBytes(L""), "");
  // No look-alike: "\u0101" (a with macron) does not become "a", which could name another file.
  EXPECT_EQ(win32::oemBytes(L"\u0101\u4e2d.MSG"), "??.MSG");
}

}  // namespace
}  // namespace marlowen::testing
