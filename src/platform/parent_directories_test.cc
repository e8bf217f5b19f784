#include "platform/parent_directories.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_disk.h"

namespace {

struct ParentCase {
  const char* file;
  const char* made;  ///< A directory that exists afterwards.
};

TEST(ParentDirectories, MakesEveryMissingLevel) {
  const ParentCase cases[] = {
      {"out/a.gif", "out"},
      {"out/sub/deeper/a.gif", "out/sub/deeper"},
      {"out//two//slashes/a.gif", "out/two/slashes"},
      {"out/sub/", "out/sub"},
  };
  for (const ParentCase& c : cases) {
    SCOPED_TRACE(c.file);
    MemoryDisk disk;
    EXPECT_TRUE(make_parent_directories(disk, c.file));
    EXPECT_EQ(disk.entry_kind(c.made), EntryKind::kDirectory);
  }
}

TEST(ParentDirectories, ABackslashMakesNoDirectoryOfItsOwn) {
  MemoryDisk disk;
  EXPECT_TRUE(make_parent_directories(disk, "out/x\\..\\..\\v/a.gif"));
  EXPECT_EQ(disk.entry_kind("out/x\\..\\..\\v"), EntryKind::kDirectory);
  EXPECT_EQ(disk.entry_kind("out/x"), EntryKind::kMissing);
  EXPECT_EQ(disk.entry_kind("v"), EntryKind::kMissing);
}

TEST(ParentDirectories, ANameWithoutDirectoryNeedsNone) {
  MemoryDisk disk;
  EXPECT_TRUE(make_parent_directories(disk, "a.gif"));
  EXPECT_FALSE(disk.exists("a.gif"));
}

TEST(ParentDirectories, AFileInTheWayFails) {
  MemoryDisk disk;
  disk.write("out", "a file");
  // Making "out" fails at the first level, so "out/sub" is never tried.
  EXPECT_FALSE(make_parent_directories(disk, "out/sub/a.gif"));
  EXPECT_EQ(disk.last_error(), "File exists");
  EXPECT_EQ(disk.read("out"), "a file");
}

}  // namespace
