#include "platform/stale_temporaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "support/temp_dir.h"

namespace {

/// The name a run gives its temporary file for base.
std::string temporary(const std::string& base, std::uint64_t seed) {
  return "." + base + ".picnote-" + temporary_letters(seed);
}

TEST(StaleTemporaries, OnlyTheTemporaryFormIsTakenForOne) {
  std::string one_letter_off = temporary("x.gif", 7);
  one_letter_off.back() = one_letter_off.back() == 'A' ? 'B' : 'A';
  const std::pair<std::string, bool> cases[] = {
      {temporary("x.gif", 1), true},
      {temporary("a", 99), true},
      {temporary("x.gif", 0xFFFFFFFFFFFFFFFFULL), true},
      // Six letters a person chose, as for a backup of their own.
      {".notes.txt.picnote-backup", false},
      {one_letter_off, false},
      {temporary("x.gif", 1).substr(1), false},
      {temporary("x.gif", 1).substr(0, temporary("x.gif", 1).size() - 1),
       false},
      {temporary("x.gif", 1) + "A", false},
      {".x.gif.picnote-ABC-EF", false},
      {".x.gif.picnote_" + temporary_letters(1), false},
      {".picnote-" + temporary_letters(1), false},
      {".x.gif", false},
  };
  for (const auto& [name, is_temporary] : cases) {
    EXPECT_EQ(is_temporary_name(name), is_temporary) << name;
  }
}

TEST(StaleTemporaries, TheLettersVaryWithTheSeed) {
  std::set<std::string> seen;
  for (std::uint64_t seed = 0; seed < 1000; ++seed) {
    const std::string letters = temporary_letters(seed * 0x9E3779B97F4A7C15ULL);
    EXPECT_EQ(letters.size(), kTemporaryLetters);
    seen.insert(letters);
  }
  EXPECT_GT(seen.size(), 990U);
}

TEST(StaleTemporaries, AFileLockedByItsWriterStaysTheOthersGo) {
  TempDir dir;
  const std::string dead = temporary("dead.gif", 1);
  const std::string alive = temporary("alive.gif", 2);
  const std::string linked = temporary("linked.gif", 3);
  dir.write(dead, "left by a killed run");
  dir.write(alive, "being written");
  dir.write(".other.gif.picnote-xyz", "not of the form");
  dir.write(".notes.txt.picnote-backup", "a user's own file");
  dir.write("plain.gif", "a file");
  // A file of the form with a second name is no file a run leaves.
  dir.write(linked, "linked");
  ASSERT_EQ(link(dir.at(linked).c_str(), dir.at("second").c_str()), 0);
  const int writer = open(dir.at(alive).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  const std::string kept = alive + " " + linked +
                           " .notes.txt.picnote-backup .other.gif.picnote-xyz "
                           "plain.gif second";
  StaleTemporarySweep sweep;
  EXPECT_EQ(sweep.sweep_once(dir.path()), 1);
  EXPECT_EQ(dir.names(), kept);
  // Once per directory: a leftover made afterwards waits for the next run.
  close(writer);
  EXPECT_EQ(sweep.sweep_once(dir.path()), 0);
  EXPECT_TRUE(dir.exists(alive));
  StaleTemporarySweep next_run;
  EXPECT_EQ(next_run.sweep_once(dir.path()), 1);
  EXPECT_EQ(dir.names(), linked +
                             " .notes.txt.picnote-backup "
                             ".other.gif.picnote-xyz plain.gif second");
  EXPECT_EQ(dir.read(".notes.txt.picnote-backup"), "a user's own file");
}

TEST(StaleTemporaries, AnotherUsersFileOfTheFormStays) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  TempDir dir;
  const std::string theirs = temporary("theirs.gif", 4);
  dir.write(theirs, "another user's");
  ASSERT_EQ(chown(dir.at(theirs).c_str(), 65534, 65534), 0);
  StaleTemporarySweep sweep;
  EXPECT_EQ(sweep.sweep_once(dir.path()), 0);
  EXPECT_EQ(dir.read(theirs), "another user's");
}

TEST(StaleTemporaries, AnUnnamedFileIsLockedBeforeItHasAName) {
  TempDir dir;
  const int directory_fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory_fd, 0);
  const int fd = open_unnamed_locked(directory_fd, 0644);
  if (fd < 0) GTEST_SKIP() << "no unnamed files (O_TMPFILE) here";
  EXPECT_EQ(dir.names(), "");
  const std::string name = temporary("x.gif", 5);
  ASSERT_TRUE(name_locked_file(fd, directory_fd, name));
  EXPECT_FALSE(name_locked_file(fd, directory_fd, name));
  EXPECT_EQ(errno, EEXIST);
  StaleTemporarySweep sweep;
  EXPECT_EQ(sweep.sweep_once(dir.path()), 0);
  EXPECT_TRUE(dir.exists(temporary("x.gif", 5)));
  close(fd);
  close(directory_fd);
}

}  // namespace
