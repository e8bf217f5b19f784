#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/real_disk.h"
#include "support/temp_dir.h"

namespace {

TEST(RealDisk, EntryKind) {
  TempDir dir;
  dir.write("file.gif", "");
  dir.mkdir("folder");
  ASSERT_EQ(symlink("file.gif", dir.at("to_file").c_str()), 0);
  ASSERT_EQ(symlink("folder", dir.at("to_folder").c_str()), 0);
  ASSERT_EQ(symlink("nothing", dir.at("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0644), 0);
  const std::pair<std::string, EntryKind> cases[] = {
      {"file.gif", EntryKind::kRegular},   {"FILE.GIF", EntryKind::kMissing},
      {"folder", EntryKind::kDirectory},   {"folder/", EntryKind::kDirectory},
      {"to_file", EntryKind::kRegular},    {"to_folder", EntryKind::kDirectory},
      {"dangling", EntryKind::kOther},     {"fifo", EntryKind::kOther},
      {"missing", EntryKind::kMissing},    {"folder\\", EntryKind::kMissing},
      {"file.gif/x", EntryKind::kMissing},
  };
  RealDisk disk;
  for (const auto& [name, kind] : cases)
    EXPECT_EQ(disk.entry_kind(dir.at(name)), kind) << name;
  EXPECT_EQ(disk.entry_kind("/dev/null"), EntryKind::kOther);
}

TEST(RealDisk, SameFile) {
  TempDir dir;
  dir.write("a.gif", "1");
  dir.write("b.gif", "1");
  dir.mkdir("dir");
  ASSERT_EQ(link(dir.at("a.gif").c_str(), dir.at("hard.gif").c_str()), 0);
  ASSERT_EQ(symlink("a.gif", dir.at("soft.gif").c_str()), 0);
  const std::pair<std::string, bool> cases[] = {
      {"a.gif", true},           {"./a.gif", true},  {"dir/../a.gif", true},
      {"dir\\..\\a.gif", false}, {"hard.gif", true}, {"soft.gif", true},
      {"b.gif", false},          {"missing", false}, {"A.GIF", false},
  };
  RealDisk disk;
  for (const auto& [other, same] : cases)
    EXPECT_EQ(disk.same_file(dir.at("a.gif"), dir.at(other)), same) << other;
  EXPECT_FALSE(disk.same_file(dir.at("missing"), dir.at("missing")));
}

TEST(RealDisk, ResolveCase) {
  TempDir dir;
  dir.write("sub/note.txt", "");
  dir.write("sub/Exact.TXT", "");
  dir.write("sub/x.txt", "");
  dir.write("sub/X.TXT", "");
  const std::pair<std::string, std::string> cases[] = {
      {"sub/Exact.TXT", "sub/Exact.TXT"}, {"sub/NOTE.TXT", "sub/note.txt"},
      {"sub\\NOTE.TXT", "sub\\NOTE.TXT"}, {"sub/x.Txt", "sub/x.Txt"},
      {"sub/none.txt", "sub/none.txt"},   {"nodir/NOTE.TXT", "nodir/NOTE.TXT"},
  };
  RealDisk disk;
  for (const auto& [name, resolved] : cases)
    EXPECT_EQ(disk.resolve_case(dir.path() + name), dir.path() + resolved);
}

TEST(RealDisk, ResolveCaseSeesNamesAddedSinceTheLastLook) {
  // A directory last changed some seconds ago is read once for many looks;
  // a name added to it, or taken away, by another program or by the disk
  // itself, is seen at the next look all the same, and so is one added
  // under an mtime set back to the old one.
  TempDir dir;
  dir.write("sub/a.gif", "");
  const std::string sub = dir.at("sub");
  struct stat before {};
  ASSERT_EQ(stat(sub.c_str(), &before), 0);
  usleep(2'200'000);
  RealDisk disk;
  const std::string wanted = dir.at("sub/NOTE.TXT");
  EXPECT_EQ(disk.resolve_case(wanted), wanted);
  EXPECT_EQ(disk.resolve_case(wanted), wanted);
  dir.write("sub/note.txt", "");
  const timespec old_times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, sub.c_str(), old_times, 0), 0);
  EXPECT_EQ(disk.resolve_case(wanted), dir.at("sub/note.txt"));
  ASSERT_EQ(unlink(dir.at("sub/note.txt").c_str()), 0);
  EXPECT_EQ(disk.resolve_case(wanted), wanted);

  usleep(2'200'000);
  EXPECT_EQ(disk.resolve_case(dir.at("sub/B.GIF")), dir.at("sub/B.GIF"));
  Handle out = disk.create(dir.at("sub/b.gif"), -1);
  ASSERT_NE(out, -1);
  ASSERT_EQ(disk.close(out), 0);
  EXPECT_EQ(disk.resolve_case(dir.at("sub/B.GIF")), dir.at("sub/b.gif"));
}

}  // namespace
