// A converted message whose queue folder has no room left for another file: the clean-up
// cannot make the entry it looks for, and stops; an entry already there is handled as ever. The
// small full folder is a tmpfs mounted over the queue folder, which only Linux's mount(2) makes
// this way, and only root may.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "support/file_tree.h"
#include "support/mail_folders.h"

namespace marlowen::testing {
namespace {

namespace fs = std::filesystem;

// What the run did with the entry, the message and its suffix file.
enum class Outcome {
  keptAll,     // exit 0, nothing changed
  cleanedUp,   // exit 0, entry, message and suffix file gone
  stoppedRun,  // exit 1 with the trap's lines, nothing changed
};

// A small file system mounted over the queue folder that has no room for another file; only
// where the tests may mount one (root).
class FullQueueFolder {
 public:
  explicit FullQueueFolder(const fs::path& queue) : queue_(queue) {
    mounted_ = ::mount("marlowen-test", queue.c_str(), "tmpfs", 0, "size=64k,nr_inodes=8") == 0;
  }
  ~FullQueueFolder() {
    if (mounted_) {
      ::umount(queue_.c_str());
    }
  }
  FullQueueFolder(const FullQueueFolder&) = delete;
  FullQueueFolder& operator=(const FullQueueFolder&) = delete;

  bool mounted() const { return mounted_; }
  // Takes every file the folder still has room for, after `entry` when it is given.
  void fill(const std::optional<std::string>& entry) const {
    if (entry) {
      writeBytes(queue_ / "Q-00109L.006", *entry);
    }
    for (int index = 0;; ++index) {
      const fs::path filler = queue_ / ("filler" + std::to_string(index));
      const int made = ::open(filler.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      if (made < 0) {
        break;
      }
      ::close(made);
    }
  }

 private:
  static void writeBytes(const fs::path& path, const std::string& bytes) {
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (made >= 0) {
      static_cast<void>(::write(made, bytes.data(), bytes.size()));
      ::close(made);
    }
  }

  fs::path queue_;
  bool mounted_ = false;
};

TEST(cleanUpConvertedMessage, StopsWhereAFullQueueFolderHasNoRoomForTheEntry) {
  struct Case {
    const char* name;
    std::optional<std::string> entry;
    Outcome outcome;
  };
  const Case cases[] = {
      {"no entry", std::nullopt, Outcome::stoppedRun},
      {"empty entry", "", Outcome::cleanedUp},
      {"entry with lines", "N T A.ZIP A.ZIP\r\n", Outcome::keptAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailFolders folders;
    const FullQueueFolder full(folders.queue());
    if (!full.mounted()) {
      GTEST_SKIP() << "cannot mount a small file system here";
    }
    full.fill(c.entry);
    folders.writeFile("mail/in/a.tic", "tic");
    folders.writeMessage("1.MSG", {.subject = "in\\a.tic", .attribute = 0xFFFF});
    std::map<std::string, std::string> expected = treeOf(folders.root());
    if (c.outcome == Outcome::cleanedUp) {
      expected.erase("queue/Q-00109L.006");
      expected.erase("mail/1.MSG");
      expected.erase("mail/in/a.tic");
    }
    const ProgramResult result = folders.run();
    EXPECT_EQ(result.exitStatus, c.outcome == Outcome::stoppedRun ? 1 : 0);
    EXPECT_EQ(result.output, startLines + (c.outcome == Outcome::stoppedRun ? std::string(trapLines)
                                                                            : finishLines));
    EXPECT_EQ(treeOf(folders.root()), expected);
  }
}

}  // namespace
}  // namespace marlowen::testing
