#include "common/posix/folder_index.h"

#include <gtest/gtest.h>

#include <string>

namespace marlowen::posix {
namespace {

FolderIndex indexOf(std::initializer_list<std::string_view> names) {
  FolderIndex index;
  for (const std::string_view name : names) {
    index.addListed(name);
  }
  index.done();
  return index;
}

TEST(FolderIndex, FindsWhatASearchOfTheFolderFinds) {
  const FolderIndex index = indexOf({"b.tic", "A.Tic", "a.tic", "A.TIC", "other.zip"});
  struct Case {
    std::string_view name;
    std::string_view found;
  };
  const Case cases[] = {
      {"a.tic", "a.tic"},  // there as written
      {"A.TIC", "A.TIC"},  // there as written, though an earlier one matches
      {"a.TIC", "A.Tic"},  // else the first that matches, in the folder's order
      {"B.TIC", "b.tic"},  //
      {"missing.tic", "missing.tic"},
      {"other.zi", "other.zi"},  // a part of a name is no match
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index.match(c.name), c.found) << c.name;
  }
}

TEST(FolderIndex, FollowsTheRunsDeletesAndCreates) {
  FolderIndex index = indexOf({"A.Tic", "a.tic", "x.zip"});
  index.noteDeleted("A.Tic");
  EXPECT_EQ(index.match("A.TIC"), "a.tic");
  index.noteDeleted("a.tic");
  EXPECT_EQ(index.match("A.TIC"), "A.TIC");

  // Where nothing matches, a new name is found from then on, and deleted again.
  EXPECT_TRUE(index.noteCreated("Made.tic"));
  EXPECT_EQ(index.match("MADE.TIC"), "Made.tic");
  EXPECT_TRUE(index.noteCreated("Made.tic"));
  index.noteDeleted("Made.tic");
  EXPECT_EQ(index.match("MADE.TIC"), "MADE.TIC");

  // A name already there changes nothing; a new one beside a match cannot be placed.
  EXPECT_TRUE(index.noteCreated("x.zip"));
  EXPECT_FALSE(index.noteCreated("X.ZIP"));
  EXPECT_TRUE(index.noteCreated("New.tic"));
  EXPECT_FALSE(index.noteCreated("NEW.TIC"));
}

}  // namespace
}  // namespace marlowen::posix
