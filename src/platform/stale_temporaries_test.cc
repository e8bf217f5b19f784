/*
 * Checks that a name of the temporary form is removed only when its lock can be taken. The sweep
 * cases work in a TempDir and use flock locks, so a descriptor the test holds open stands for a
 * living writer. A fresh StaleTemporarySweep acts as a new run, because the record of swept
 * directories is kept per object.
 */
#include "platform/stale_temporaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace {

TEST(StaleTemporaries, OnlyTheTemporaryFormIsTakenForOne) {
  struct Case {
    const char* name;
    bool temporary;
  };
  for (const Case& c :
       {Case{".x.gif.picnote-ABCDEF", true}, Case{".a.picnote-09azAZ", true},
        Case{"x.gif.picnote-ABCDEF", false},
        Case{".x.gif.picnote-ABCDE", false},
        Case{".x.gif.picnote-ABCDEFG", false},
        Case{".x.gif.picnote-ABC-EF", false},
        Case{".x.gif.picnote_ABCDEF", false}, Case{".picnote-ABCDEF", false},
        Case{".x.gif", false}}) {
    EXPECT_EQ(is_temporary_name(c.name), c.temporary) << c.name;
  }
}

TEST(StaleTemporaries, AFileLockedByItsWriterStaysTheOthersGo) {
  TempDir dir;
  dir.write(".dead.gif.picnote-AAAAAA", "left by a killed run");
  dir.write(".alive.gif.picnote-BBBBBB", "being written");
  dir.write(".other.gif.picnote-xyz", "not of the form");
  dir.write("plain.gif", "a file");
  const int writer =
      open(dir.at(".alive.gif.picnote-BBBBBB").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // A flock lock belongs to the open file description, so the sweep's own open of this file is
  // refused the lock although both descriptors are in one process.
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  StaleTemporarySweep sweep;
  EXPECT_EQ(sweep.sweep_once(dir.path()), 1);
  EXPECT_EQ(dir.names(),
            ".alive.gif.picnote-BBBBBB .other.gif.picnote-xyz plain.gif");
  // Once per directory: a leftover made afterwards waits for the next run.
  close(writer);
  // The writer's lock went with its descriptor, so the 0 comes from the record of directories
  // already swept.
  EXPECT_EQ(sweep.sweep_once(dir.path()), 0);
  EXPECT_TRUE(dir.exists(".alive.gif.picnote-BBBBBB"));
  StaleTemporarySweep next_run;
  EXPECT_EQ(next_run.sweep_once(dir.path()), 1);
  EXPECT_EQ(dir.names(), ".other.gif.picnote-xyz plain.gif");
}

TEST(StaleTemporaries, AnUnnamedFileIsLockedBeforeItHasAName) {
  TempDir dir;
  const int fd = open_unnamed_locked(dir.path(), 0644);
  if (fd < 0) GTEST_SKIP() << "no unnamed files (O_TMPFILE) here";
  EXPECT_EQ(dir.names(), "");
  const std::string name = dir.at(".x.gif.picnote-CCCCCC");
  ASSERT_TRUE(name_locked_file(fd, name));
  EXPECT_FALSE(name_locked_file(fd, name));
  EXPECT_EQ(errno, EEXIST);
  StaleTemporarySweep sweep;
  // fd is still open and holds the lock, which the file has had since before it was named.
  EXPECT_EQ(sweep.sweep_once(dir.path()), 0);
  EXPECT_TRUE(dir.exists(".x.gif.picnote-CCCCCC"));
  close(fd);
}

}  // namespace
