// The invariant checker finds each kind of damage a stopped run could do, and passes what a
// sound run leaves.
#include "support/mail_invariants.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/mail_folders.h"
#include "support/message_builder.h"

namespace marlowen::testing {
namespace {

// The name fits the builder's default destination 345/6 in zone 1: 9L in base 36 is 9 * 36 + 21 =
// 345, and the extension is the node.
const std::string entry = "/queue/Q-00109L.006";
// Both lines belong to 1.MSG, whose subject names A.TIC first; the sound outcomes below write
// B.ZIP first.
const std::string lineB = "N T C:\\IN\\B.ZIP B.ZIP\r\n";
const std::string lineA = "N T A.TIC A.TIC\r\n";

// Three messages with different fates: 1.MSG is still to be converted, 2.MSG is converted already,
// and 3.MSG has a sender without the filter's ROBOT, so no run may touch it.
FileTree startingTree() {
  FileTree tree;
  tree["/mail/1.MSG"] = messageBytes({.subject = "A.TIC C:\\IN\\B.ZIP"});
  // Attribute 0xFFFF writes the mark FF FF. The entry for node 7 is empty, so this message, its
  // .TIC file and that entry may all be deleted.
  tree["/mail/2.MSG"] =
      messageBytes({.subject = "C:\\IN\\OLD.TIC", .destNode = 7, .attribute = 0xFFFF});
  tree["/mail/3.MSG"] = messageBytes({.fromName = "Echo Tosser", .subject = "X.ZIP"});
  tree["/IN/OLD.TIC"] = "tick";
  tree["/queue/Q-00109L.007"] = "";
  // The bytes from the Ctrl-Z on are dead: a run may cut them off, but must not append after them.
  tree[entry] = "H T OLD.ZIP OLD.ZIP\r\n\x1A junk";
  return tree;
}

TEST(mailInvariantFaults, TellsSoundOutcomesFromDamage) {
  const FileTree before = startingTree();
  const std::string kept = "H T OLD.ZIP OLD.ZIP\r\n";
  struct Case {
    const char* name;
    std::function<void(FileTree&)> change;
    bool completed;
    bool sound;
  };
  // The first two cases leave the same tree and differ only in `completed`: an unmarked 1.MSG is
  // sound after a stopped run and a fault after a finished one. The partial line is the first nine
  // bytes of lineB, "N T C:\IN".
  const Case cases[] = {
      {"nothing done", [](FileTree&) {}, false, true},
      {"nothing done, but the run ended normally", [](FileTree&) {}, true, false},
      {"converted and cleaned up",
       [&](FileTree& tree) {
         tree[entry] = kept + lineB + lineA;
         tree["/mail/1.MSG"] = markedCopy(tree["/mail/1.MSG"]);
         tree.erase("/mail/2.MSG");
         tree.erase("/IN/OLD.TIC");
         tree.erase("/queue/Q-00109L.007");
       },
       true, true},
      {"lines twice, cut at the Ctrl-Z, not marked",
       [&](FileTree& tree) { tree[entry] = kept + lineB + lineB + lineA; }, false, true},
      {"cut at the Ctrl-Z only", [&](FileTree& tree) { tree[entry] = kept; }, false, true},
      {"marked, a line missing",
       [&](FileTree& tree) {
         // lineA is left out, so the mark on 1.MSG claims a file that stands nowhere in its entry.
         tree[entry] = kept + lineB;
         tree["/mail/1.MSG"] = markedCopy(tree["/mail/1.MSG"]);
       },
       false, false},
      {"a partial line", [&](FileTree& tree) { tree[entry] = kept + lineB.substr(0, 9); }, false,
       false},
      {"a line glued onto the dead bytes", [&](FileTree& tree) { tree[entry] += lineB; }, false,
       false},
      {"the skipped message marked",
       [&](FileTree& tree) { tree["/mail/3.MSG"] = markedCopy(tree["/mail/3.MSG"]); }, false,
       false},
      {"a message changed elsewhere", [&](FileTree& tree) { tree["/mail/1.MSG"][100] = 'x'; },
       false, false},
      {"a message deleted while its entry holds lines",
       [&](FileTree& tree) { tree.erase("/mail/1.MSG"); }, false, false},
      {"a file created outside the queue", [&](FileTree& tree) { tree["/mail/4.MSG"] = ""; }, false,
       false},
      {"an entry deleted while it holds lines", [&](FileTree& tree) { tree.erase(entry); }, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes its own copy, so no damage carries over to the next.
    FileTree after = before;
    c.change(after);
    EXPECT_EQ(mailInvariantFaults(MailLayout{}, before, after, c.completed).empty(), c.sound);
  }
}

// An entry whose last line lost its line end (a torn write) gets one before the next line: a
// line glued onto it could be read by no mailer.
TEST(mailInvariantFaults, WantsTheTornLastLineEndedBeforeANewLine) {
  const std::string torn = "H T OLD.ZIP OLD.ZIP";
  struct Case {
    const char* name;
    std::string formerly;
    std::string appended;
    bool sound;
  };
  // The bytes added must complete exactly one CR LF: a lone CR needs only LF, and a line that is
  // already whole needs nothing.
  const Case cases[] = {
      {"ended with CR LF, then the line", torn, "\r\n" + lineB, true},
      {"glued onto the torn line", torn, lineB, false},
      {"a lone CR ended with LF, then the line", torn + "\r", "\n" + lineB, true},
      {"a lone CR given another CR LF", torn + "\r", "\r\n" + lineB, false},
      {"a whole last line given another line end", torn + "\r\n", "\r\n" + lineB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileTree before = startingTree();
    before[entry] = c.formerly;
    FileTree after = before;
    // Appending keeps the former bytes as they were, so only the join between old and new can be
    // at fault.
    after[entry] += c.appended;
    EXPECT_EQ(mailInvariantFaults(MailLayout{}, before, after, false).empty(), c.sound);
  }
}

}  // namespace
}  // namespace marlowen::testing
