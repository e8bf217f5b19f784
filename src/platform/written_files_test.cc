#include "platform/written_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/real_disk.h"
#include "support/memory_disk.h"
#include "support/temp_dir.h"

namespace {

TEST(PlainPath, GivesOneTextForEverySpellingOfAPath) {
  const struct {
    const char* name;
    const char* plain;
  } cases[] = {
      {"out/x.gif", "out/x.gif"},
      {"./out/x.gif", "out/x.gif"},
      {"out//x.gif", "out/x.gif"},
      {"out\\x.gif", "out\\x.gif"},
      {"out/./sub/../x.gif", "out/x.gif"},
      {"../x.gif", "../x.gif"},
      {"a/../../x.gif", "../x.gif"},
      {"/tmp/../x.gif", "/x.gif"},
      {"/../x.gif", "/x.gif"},
      {".", ""},
      {"x.gif", "x.gif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain_path(c.name), c.plain) << c.name;
  }
}

TEST(WrittenFiles, RecordsOnlyANewFileUnderTheClaimedName) {
  MemoryDisk disk;
  disk.write("pics/old.gif", "old");
  WrittenFiles written;
  EXPECT_TRUE(written.empty());

  // Claimed, but the file there is the one that was there before.
  written.claim(disk, "pics/old.gif", "a.gif");
  written.settle(disk);
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(written.source_of(disk, "pics/old.gif"));

  // Claimed, and nothing written (a source without comments for /e).
  written.claim(disk, "pics/none.txt", "a.gif");
  written.settle(disk);
  EXPECT_TRUE(written.empty());

  // Settled without a claim: nothing happens.
  written.settle(disk);
  EXPECT_TRUE(written.empty());

  written.claim(disk, "pics/new.gif", "a.gif");
  disk.write("pics/new.gif", "copy");
  written.settle(disk);
  ASSERT_FALSE(written.empty());
  ASSERT_TRUE(written.source_of(disk, "./pics//new.gif"));
  EXPECT_EQ(*written.source_of(disk, "./pics//new.gif"), "a.gif");
  EXPECT_TRUE(written.holds_file(disk, "pics/new.gif"));
  EXPECT_FALSE(written.holds_file(disk, "pics/old.gif"));
  EXPECT_TRUE(written.holds_directory(disk, "pics"));
  EXPECT_TRUE(written.holds_directory(disk, "pics/"));
  EXPECT_FALSE(written.holds_directory(disk, ""));

  // A file written over an old one, as every file is written, is a new
  // file under the name.
  written.claim(disk, "pics/old.gif", "b.gif");
  const Handle handle = disk.create("pics/old.gif", -1);
  ASSERT_NE(handle, -1);
  ASSERT_EQ(disk.write(handle, "replaced", 8), 8);
  ASSERT_EQ(disk.close(handle), 0);
  written.settle(disk);
  ASSERT_TRUE(written.source_of(disk, "pics/old.gif"));
  EXPECT_EQ(*written.source_of(disk, "pics/old.gif"), "b.gif");
}

TEST(WrittenFiles, KnowsAWrittenFileAndItsFolderThroughAnyOfTheirNames) {
  TempDir dir;
  dir.mkdir("out");
  ASSERT_EQ(symlink("out", dir.at("link").c_str()), 0);
  RealDisk disk;
  WrittenFiles written;
  written.claim(disk, dir.at("out/x.gif"), "x.gif");
  dir.write("out/x.gif", "copy");
  written.settle(disk);

  for (const std::string& name :
       {dir.at("out/x.gif"), dir.at("link/x.gif"), dir.at("./out/x.gif")}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(written.source_of(disk, name));
    EXPECT_EQ(*written.source_of(disk, name), "x.gif");
    EXPECT_TRUE(written.holds_file(disk, name));
  }
  EXPECT_TRUE(written.holds_directory(disk, dir.at("link")));
  EXPECT_TRUE(written.holds_directory(disk, dir.at("out/.")));
  EXPECT_FALSE(written.holds_directory(disk, dir.path()));
  EXPECT_FALSE(written.holds_file(disk, dir.at("out")));
  EXPECT_FALSE(written.source_of(disk, dir.at("out/y.gif")));
}

TEST(WrittenFiles, KeepsThousandsOfLongNamesAndHandsOverARangeOfThem) {
  // Names long enough that their texts fill several blocks, so that a path
  // or source cut at a block's end would show.
  MemoryDisk disk;
  WrittenFiles batch;
  const std::string folder = "pics/" + std::string(180, 'f') + "/";
  constexpr int kFiles = 2000;
  const auto name = [&](int i) { return folder + std::to_string(i) + ".gif"; };
  const auto source = [&](int i) { return "src/" + std::to_string(i) + ".gif"; };
  for (int i = 0; i < kFiles; ++i) {
    batch.claim(disk, name(i), i % 2 ? source(i) : name(i));
    disk.write(name(i), "copy");
    batch.settle(disk);
  }
  ASSERT_EQ(batch.record_count(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    const auto found = batch.source_of(disk, name(i));
    ASSERT_TRUE(found) << name(i);
    EXPECT_EQ(*found, i % 2 ? source(i) : name(i));
  }

  // The files of records 10 to 20 only, as a run takes a batch's files
  // told, leaving out one visited again.
  WrittenFiles run;
  run.add_records_of(batch, 10, 20);
  EXPECT_EQ(run.record_count(), 10u);
  EXPECT_FALSE(run.source_of(disk, name(9)));
  EXPECT_EQ(*run.source_of(disk, name(10)), name(10));
  EXPECT_EQ(*run.source_of(disk, name(19)), source(19));
  EXPECT_FALSE(run.source_of(disk, name(20)));
  EXPECT_TRUE(run.holds_directory(disk, folder));
}

}  // namespace
