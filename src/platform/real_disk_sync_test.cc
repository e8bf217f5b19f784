// RealDisk under WriteSettings::sync: files wait to be put in place
// together, and meanwhile every look at the disk sees each of them in place.

#include <gtest/gtest.h>

#include <string>

#include "platform/real_disk.h"
#include "support/temp_dir.h"

namespace {

/// Writes bytes to name through disk and closes it; true on success.
bool write_file(RealDisk& disk, const std::string& name,
                const std::string& bytes) {
  // The result of write is judged only after the close, so a short write still gives the handle
  // back.
  const Handle h = disk.create(name, -1);
  if (h == -1) return false;
  const long put = disk.write(h, bytes.data(), bytes.size());
  return disk.close(h) == 0 && put == static_cast<long>(bytes.size());
}

std::string read_all(RealDisk& disk, const std::string& name) {
  const Handle h = disk.open_read(name);
  // A text that none of these tests writes, so a failed open cannot pass for contents.
  if (h == -1) return "<cannot open>";
  // Only the first 4096 bytes are fetched, plenty for the few letters written here.
  std::string bytes(4096, '\0');
  const long got = disk.read(h, bytes.data(), bytes.size());
  disk.close(h);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

// Starts each test with two closed files still waiting: one to replace old.gif, one under the
// unused name new.gif.
class SyncedDisk : public testing::Test {
 protected:
  void SetUp() override {
    disk_.set_write_settings({.sync = true, .preserve_times = false});
    dir_.write("old.gif", "old");
    ASSERT_TRUE(write_file(disk_, dir_.at("old.gif"), "replaced"));
    ASSERT_TRUE(write_file(disk_, dir_.at("new.gif"), "made"));
  }

  // Declared before disk_ and so destroyed after it: the directory is still there when the disk
  // goes.
  TempDir dir_;
  RealDisk disk_;
};

TEST_F(SyncedDisk, WrittenFilesWaitUntilTheRunFinishesItsWrites) {
  // Not yet in place: their temporary files hold them.
  EXPECT_EQ(dir_.read("old.gif"), "old");
  EXPECT_FALSE(dir_.exists("new.gif"));
  disk_.finish_writes();
  // The exact list also shows that no temporary file stayed behind.
  EXPECT_EQ(dir_.names(), "new.gif old.gif");
  EXPECT_EQ(dir_.read("old.gif"), "replaced");
  EXPECT_EQ(dir_.read("new.gif"), "made");
  DiskProblem problem;
  EXPECT_FALSE(disk_.take_problem(problem));
}

TEST_F(SyncedDisk, ALookAtAWaitingFilesNameSeesItInPlace) {
  struct Case {
    const char* label;
    bool (*look)(RealDisk& disk, const TempDir& dir);
  };
  const Case cases[] = {
      {"read",
       [](RealDisk& disk, const TempDir& dir) {
         return read_all(disk, dir.at("new.gif")) == "made";
       }},
      {"kind",
       [](RealDisk& disk, const TempDir& dir) {
         return disk.entry_kind(dir.at("new.gif")) == EntryKind::kRegular;
       }},
      {"same file",
       [](RealDisk& disk, const TempDir& dir) {
         return disk.same_file(dir.at("new.gif"), dir.at("./new.gif"));
       }},
      {"case",
       [](RealDisk& disk, const TempDir& dir) {
         return disk.resolve_case(dir.at("NEW.GIF")) == dir.at("new.gif");
       }},
      {"search",
       [](RealDisk& disk, const TempDir& dir) {
         return disk.matching_files(dir.at("*.gif"), Links::kLeftOut) ==
                std::vector<std::string>{"new.gif"};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    RealDisk disk;
    disk.set_write_settings({.sync = true, .preserve_times = false});
    ASSERT_TRUE(write_file(disk, dir.at("new.gif"), "made"));
    ASSERT_FALSE(dir.exists("new.gif"));
    EXPECT_TRUE(c.look(disk, dir));
    EXPECT_EQ(dir.names(), "new.gif");
  }
}

// Neither reading another file nor asking for a missing name may end the wait.
TEST_F(SyncedDisk, ALookAtAnotherNameLeavesTheBatchWaiting) {
  dir_.write("other.gif", "other");
  EXPECT_EQ(read_all(disk_, dir_.at("other.gif")), "other");
  EXPECT_EQ(disk_.entry_kind(dir_.at("none.gif")), EntryKind::kMissing);
  EXPECT_FALSE(dir_.exists("new.gif"));
  EXPECT_EQ(dir_.read("old.gif"), "old");
}

TEST_F(SyncedDisk, FilesStillWaitingAreNotLostWhenTheDiskGoes) {
  {
    // No finish_writes here: the end of the block destroys the disk, and that alone must put the
    // file in place.
    RealDisk disk;
    disk.set_write_settings({.sync = true, .preserve_times = false});
    ASSERT_TRUE(write_file(disk, dir_.at("late.gif"), "late"));
  }
  EXPECT_EQ(dir_.read("late.gif"), "late");
}

}  // namespace
