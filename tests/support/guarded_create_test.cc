// Disk::create_guarded on the real disk and in memory, asked the same
// questions: which file under the name each rule keeps, and a name taken
// between the open and the close.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/real_disk.h"
#include "support/memory_disk.h"
#include "support/temp_dir.h"

namespace {

// Sets the four flags and leaves the rule's inputs at their defaults; a test that needs an input
// adds it afterwards.
ReplaceRule rule_of(bool any, bool gif, bool ctrl_z, bool claim) {
  ReplaceRule rule;
  rule.any_file = any;
  rule.gif_file = gif;
  rule.ctrl_z_ended = ctrl_z;
  rule.claim_new_name = claim;
  return rule;
}

// kept is also the verdict: kNone means that the create must succeed and the new bytes replace
// old_bytes; any other value means that old_bytes must stay.
struct GuardCase {
  const char* what;
  std::string old_bytes;
  ReplaceRule rule;
  KeptFile kept;
};

// A refused GIF is reported as kGif whichever flag was missing, and other refused files as kOther.
// The empty file has neither a signature nor a last byte, so it is kept even with both kinds
// allowed. Ctrl-Z counts only as the very last byte: a newline after it is enough to keep the
// file.
const GuardCase kGuardCases[] = {
    {"a GIF, GIFs allowed", "GIF89a old", rule_of(false, true, false, true),
     KeptFile::kNone},
    {"a GIF in small letters, GIFs allowed", "gif89a old",
     rule_of(false, true, false, true), KeptFile::kNone},
    {"a GIF, only Ctrl-Z ended files allowed", "GIF89a old",
     rule_of(false, false, true, true), KeptFile::kGif},
    {"a text file, GIFs allowed", "notes\n", rule_of(false, true, false, true),
     KeptFile::kOther},
    {"a text file ended in Ctrl-Z", "notes\x1a",
     rule_of(false, false, true, true), KeptFile::kNone},
    {"Ctrl-Z before the last byte", "notes\x1a\n",
     rule_of(false, false, true, true), KeptFile::kOther},
    {"an empty file", "", rule_of(false, true, true, true), KeptFile::kOther},
    {"any file allowed", "notes\n", rule_of(true, false, false, false),
     KeptFile::kNone},
    {"nothing allowed", "GIF89a old", rule_of(false, false, false, true),
     KeptFile::kGif},
};

class GuardedCreate : public testing::TestWithParam<GuardCase> {};

TEST_P(GuardedCreate, KeepsWhatTheRuleDoesNotLetGo) {
  const GuardCase& c = GetParam();
  TempDir dir;
  RealDisk real;
  MemoryDisk memory;
  dir.write("old", c.old_bytes);
  memory.write("old", c.old_bytes);
  // The casts give the braced list one element type; pointers to two different classes would not
  // deduce one.
  for (Disk* disk : {static_cast<Disk*>(&real), static_cast<Disk*>(&memory)}) {
    SCOPED_TRACE(disk == &real ? "real disk" : "memory");
    const std::string name = disk == &real ? dir.at("old") : "old";
    const Handle handle = disk->create_guarded(name, -1, c.rule);
    EXPECT_EQ(disk->last_kept(), c.kept);
    // Ties the two answers together: a handle is refused exactly when a file is reported as kept.
    EXPECT_EQ(handle == -1, c.kept != KeptFile::kNone);
    // A refused create leaves nothing to write or close, but the other disk still has its turn.
    if (handle == -1) continue;
    ASSERT_EQ(disk->write(handle, "new", 3), 3);
    EXPECT_EQ(disk->close(handle), 0);
    // Asked again because close can refuse too, as the GuardedCreateClaim tests show.
    EXPECT_EQ(disk->last_kept(), KeptFile::kNone);
  }
  const std::string after = c.kept == KeptFile::kNone ? "new" : c.old_bytes;
  EXPECT_EQ(dir.read("old"), after);
  EXPECT_EQ(memory.read("old"), after);
  // Holds after a replacement and after a refusal: no temporary file may be left beside the old
  // name.
  EXPECT_EQ(dir.names(), "old");
}

// Each table entry becomes a test of its own, numbered by its place in the table, so new entries
// are best added at the end.
INSTANTIATE_TEST_SUITE_P(Rules, GuardedCreate, testing::ValuesIn(kGuardCases));

TEST(GuardedCreateInputs, AnOpenInputIsKeptUnderAnyName) {
  TempDir dir;
  RealDisk real;
  MemoryDisk memory;
  dir.write("src.gif", "GIF89a src");
  memory.write("src.gif", "GIF89a src");
  // Both names now lead to one file. Comparing names would not reveal that, so the disk has to
  // compare the files themselves.
  ASSERT_EQ(::link(dir.at("src.gif").c_str(), dir.at("second.gif").c_str()), 0);
  ASSERT_TRUE(memory.link("src.gif", "second.gif"));
  for (Disk* disk : {static_cast<Disk*>(&real), static_cast<Disk*>(&memory)}) {
    SCOPED_TRACE(disk == &real ? "real disk" : "memory");
    // The base is put straight before the file name, so dir.path() must end in a separator.
    const std::string base = disk == &real ? dir.path() : "";
    const Handle source = disk->open_read(base + "src.gif");
    ASSERT_NE(source, -1);
    // Every kind of file is allowed here, which leaves the open input as the only reason to
    // refuse.
    ReplaceRule rule = rule_of(true, true, true, false);
    // The rule carries the handle, so source stays open until create_guarded has answered.
    rule.inputs[0] = source;
    EXPECT_EQ(disk->create_guarded(base + "second.gif", -1, rule), -1);
    EXPECT_EQ(disk->last_kept(), KeptFile::kInput);
    disk->close(source);
  }
  EXPECT_EQ(dir.read("second.gif"), "GIF89a src");
  EXPECT_EQ(memory.read("second.gif"), "GIF89a src");
}

// The name is free at the open; another writer puts a file there before the
// close: that file stays, and the temporary file goes.
TEST(GuardedCreateClaim, ANameTakenMeanwhileIsKept) {
  TempDir dir;
  RealDisk real;
  MemoryDisk memory;
  for (Disk* disk : {static_cast<Disk*>(&real), static_cast<Disk*>(&memory)}) {
    SCOPED_TRACE(disk == &real ? "real disk" : "memory");
    const std::string name = disk == &real ? dir.at("new.gif") : "new.gif";
    const Handle handle =
        disk->create_guarded(name, -1, rule_of(false, true, false, true));
    // Nothing has the name yet, so the rule has no file to judge and the create succeeds.
    ASSERT_NE(handle, -1);
    ASSERT_EQ(disk->write(handle, "mine", 4), 4);
    // Written between the open and the close, so only a check made at the close can notice it.
    if (disk == &real) {
      dir.write("new.gif", "theirs");
    } else {
      memory.write("new.gif", "theirs");
    }
    EXPECT_EQ(disk->close(handle), -1);
    // kChanged and not kOther, although "theirs" is no GIF: what counts is that the name was
    // taken, not what the file holds.
    EXPECT_EQ(disk->last_kept(), KeptFile::kChanged);
  }
  EXPECT_EQ(dir.read("new.gif"), "theirs");
  EXPECT_EQ(memory.read("new.gif"), "theirs");
  // The test's own bytes must not remain under a temporary name either.
  EXPECT_EQ(dir.names(), "new.gif");
}

// The file looked at is replaced by another one before the close: the other
// one stays.
TEST(GuardedCreateClaim, AFileSwitchedMeanwhileIsKept) {
  TempDir dir;
  RealDisk real;
  MemoryDisk memory;
  // The old file is a GIF, which the rule allows, so the create succeeds and only the later switch
  // can stop the close.
  dir.write("out.gif", "GIF89a old");
  memory.write("out.gif", "GIF89a old");
  for (Disk* disk : {static_cast<Disk*>(&real), static_cast<Disk*>(&memory)}) {
    SCOPED_TRACE(disk == &real ? "real disk" : "memory");
    const std::string name = disk == &real ? dir.at("out.gif") : "out.gif";
    const Handle handle =
        disk->create_guarded(name, -1, rule_of(false, true, false, true));
    ASSERT_NE(handle, -1);
    ASSERT_EQ(disk->write(handle, "GIF89a mine", 11), 11);
    if (disk == &real) {
      dir.write("other", "a note");
      // rename puts a different file under the name; writing into out.gif would only have changed
      // the same file.
      ASSERT_EQ(rename(dir.at("other").c_str(), name.c_str()), 0);
    } else {
      memory.write("other", "a note");
      // link does the same in memory by giving out.gif the file of "other".
      ASSERT_TRUE(memory.link("other", "out.gif"));
    }
    EXPECT_EQ(disk->close(handle), -1);
    EXPECT_EQ(disk->last_kept(), KeptFile::kChanged);
  }
  EXPECT_EQ(dir.read("out.gif"), "a note");
  EXPECT_EQ(memory.read("out.gif"), "a note");
  // rename took "other" away, so just the switched file is left.
  EXPECT_EQ(dir.names(), "out.gif");
}

}  // namespace
