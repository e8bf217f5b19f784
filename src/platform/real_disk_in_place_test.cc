// RealDisk's replacement of the file read, in place: the directory held
// open from one file to the next, the look at the open standing for a look
// at the name, and the descriptor of the read pinning the file until the
// put, each against a directory, file or link switched meanwhile.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "platform/real_disk.h"
#include "support/temp_dir.h"

namespace {

/// The rule of a run in place with the source open at source.
ReplaceRule in_place_rule(Handle source) {
  ReplaceRule rule;
  rule.any_file = true;
  rule.claim_new_name = true;
  rule.only_the_file_looked_at = true;
  rule.the_file_read = source;
  return rule;
}

/// What became of one file rewritten in place.
struct Rewrite {
  bool created = false;
  int close_result = -1;
  KeptFile kept = KeptFile::kNone;
};

/// Reads path and writes bytes in its place as the in-place route does,
/// with meanwhile() run between the read and the create (before_create) or
/// between the create and the close; the source is closed first when
/// source_closed_first.
Rewrite rewrite_in_place(RealDisk& disk, const std::string& path,
                         std::string_view bytes,
                         const std::function<void()>& before_create = {},
                         const std::function<void()>& before_close = {},
                         bool source_closed_first = false) {
  Rewrite done;
  const Handle source = disk.open_read(path);
  EXPECT_NE(source, -1) << path;
  char head[6] = {};
  EXPECT_EQ(disk.read(source, head, sizeof head), 6);
  if (before_create) before_create();
  const Handle copy = disk.create_guarded(path, source, in_place_rule(source));
  done.created = copy != -1;
  if (copy == -1) {
    done.kept = disk.last_kept();
    disk.close(source);
    return done;
  }
  EXPECT_EQ(disk.write(copy, bytes.data(), bytes.size()),
            static_cast<long>(bytes.size()));
  if (source_closed_first) {
    EXPECT_EQ(disk.close(source), 0);
  }
  if (before_close) before_close();
  done.close_result = disk.close(copy);
  done.kept = disk.last_kept();
  if (!source_closed_first) {
    EXPECT_EQ(disk.close(source), 0);
  }
  return done;
}

/// The descriptors this process has open.
int open_descriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(fds);
  return count - 1;  // the listing's own
}

/// Renames d away to d.old and makes a new d holding b.gif with bytes.
void switch_directory(const TempDir& dir, std::string_view bytes) {
  ASSERT_EQ(rename(dir.at("d").c_str(), dir.at("d.old").c_str()), 0);
  dir.write("d/b.gif", bytes);
}

// The directory held open since the first file is renamed away and another
// one put under its name before the second file is read: the second file
// read is then the newcomer, which the old directory does not hold, and is
// kept; nothing goes into either directory. The file after opens the new
// directory again and is rewritten.
TEST(RealDiskInPlace, ADirectorySwitchedBeforeTheReadIsNeverWrittenInto) {
  TempDir dir;
  dir.write("d/a.gif", "GIF89a a");
  dir.write("d/b.gif", "GIF89a b");
  RealDisk disk;
  EXPECT_EQ(rewrite_in_place(disk, dir.at("d/a.gif"), "GIF89a A").close_result,
            0);
  switch_directory(dir, "GIF89a theirs");
  const Rewrite second = rewrite_in_place(disk, dir.at("d/b.gif"), "GIF89a B");
  EXPECT_NE(second.close_result, 0);
  EXPECT_EQ(second.kept, KeptFile::kChanged);
  EXPECT_EQ(dir.read("d/b.gif"), "GIF89a theirs");
  EXPECT_EQ(dir.read("d.old/b.gif"), "GIF89a b");
  EXPECT_EQ(dir.read("d.old/a.gif"), "GIF89a A");
  EXPECT_EQ(dir.names("d"), "b.gif");
  EXPECT_EQ(dir.names("d.old"), "a.gif b.gif");
  EXPECT_EQ(rewrite_in_place(disk, dir.at("d/b.gif"), "GIF89a B").close_result,
            0);
  EXPECT_EQ(dir.read("d/b.gif"), "GIF89a B");
  EXPECT_EQ(dir.read("d.old/b.gif"), "GIF89a b");
  EXPECT_EQ(dir.names("d"), "b.gif");
}

// Switched after the read, the directory held open is the one that holds
// the file read: the copy takes that file's place there, and the newcomer
// under the name is never written.
TEST(RealDiskInPlace, ADirectorySwitchedAfterTheReadGetsOnlyTheFileRead) {
  TempDir dir;
  dir.write("d/a.gif", "GIF89a a");
  dir.write("d/b.gif", "GIF89a b");
  RealDisk disk;
  EXPECT_EQ(rewrite_in_place(disk, dir.at("d/a.gif"), "GIF89a A").close_result,
            0);
  const Rewrite second =
      rewrite_in_place(disk, dir.at("d/b.gif"), "GIF89a B",
                       [&] { switch_directory(dir, "GIF89a theirs"); });
  EXPECT_EQ(second.close_result, 0);
  EXPECT_EQ(dir.read("d/b.gif"), "GIF89a theirs");
  EXPECT_EQ(dir.read("d.old/b.gif"), "GIF89a B");
  EXPECT_EQ(dir.names("d"), "b.gif");
  EXPECT_EQ(dir.names("d.old"), "a.gif b.gif");
}

// A file created by a typed name goes where that name leads at its create,
// whatever directory an earlier file in place or by name was put in.
TEST(RealDiskInPlace, ATypedNameLeadsWhereItLeadsAtTheCreate) {
  TempDir dir;
  dir.write("d/a.gif", "GIF89a a");
  RealDisk disk;
  EXPECT_EQ(rewrite_in_place(disk, dir.at("d/a.gif"), "GIF89a A").close_result,
            0);
  const Handle first = disk.create(dir.at("d/first.txt"), -1);
  ASSERT_NE(first, -1);
  ASSERT_EQ(disk.write(first, "one", 3), 3);
  ASSERT_EQ(disk.close(first), 0);
  ASSERT_EQ(rename(dir.at("d").c_str(), dir.at("d.old").c_str()), 0);
  dir.mkdir("d");
  const Handle second = disk.create(dir.at("d/second.txt"), -1);
  ASSERT_NE(second, -1);
  ASSERT_EQ(disk.write(second, "two", 3), 3);
  ASSERT_EQ(disk.close(second), 0);
  EXPECT_EQ(dir.read("d/second.txt"), "two");
  EXPECT_EQ(dir.names("d"), "second.txt");
  EXPECT_EQ(dir.names("d.old"), "a.gif first.txt");
}

// What another process puts under the name between the read and the put (a
// file renamed over it, or a link to another file) is kept, before the
// create or after it, and the file it points to stays as it was.
TEST(RealDiskInPlace, AFileOrLinkPutUnderTheNameAfterTheReadIsKept) {
  struct Case {
    const char* what;
    bool link;
    bool before_create;
  };
  const Case cases[] = {
      {"a file, before the create", false, true},
      {"a file, before the close", false, false},
      {"a link, before the create", true, true},
      {"a link, before the close", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("d/a.gif", "GIF89a a");
    dir.write("d/other.gif", "GIF89a other");
    const auto put_under_name = [&] {
      if (c.link) {
        ASSERT_EQ(symlink("other.gif", dir.at("d/new").c_str()), 0);
      } else {
        dir.write("d/new", "GIF89a theirs");
      }
      ASSERT_EQ(rename(dir.at("d/new").c_str(), dir.at("d/a.gif").c_str()), 0);
    };
    RealDisk disk;
    const std::function<void()> none;
    const Rewrite rewrite =
        rewrite_in_place(disk, dir.at("d/a.gif"), "GIF89a A",
                         c.before_create ? put_under_name : none,
                         c.before_create ? none : put_under_name);
    EXPECT_NE(rewrite.close_result, 0);
    EXPECT_EQ(rewrite.kept, KeptFile::kChanged);
    EXPECT_EQ(dir.read("d/a.gif"), c.link ? "GIF89a other" : "GIF89a theirs");
    char target[16] = {};
    EXPECT_EQ(readlink(dir.at("d/a.gif").c_str(), target, sizeof target),
              c.link ? 9 : -1);
    EXPECT_EQ(dir.read("d/other.gif"), "GIF89a other");
    EXPECT_EQ(dir.names("d"), "a.gif other.gif");
  }
}

// A final link named in place still has its target replaced and stays a
// link.
TEST(RealDiskInPlace, ALinkNamedInPlaceHasItsTargetReplaced) {
  TempDir dir;
  dir.write("d/target.gif", "GIF89a t");
  ASSERT_EQ(symlink("target.gif", dir.at("d/link.gif").c_str()), 0);
  RealDisk disk;
  EXPECT_EQ(
      rewrite_in_place(disk, dir.at("d/link.gif"), "GIF89a T").close_result, 0);
  EXPECT_EQ(dir.read("d/target.gif"), "GIF89a T");
  char target[16] = {};
  EXPECT_EQ(readlink(dir.at("d/link.gif").c_str(), target, sizeof target), 10);
  EXPECT_EQ(dir.names("d"), "link.gif target.gif");
}

// The file read is pinned by the descriptor it is read through, which the
// later of the read's close and the copy's put closes, whichever comes
// first: after each file only the directory held stays open, and nothing
// once the disk is gone.
TEST(RealDiskInPlace, EachDescriptorIsClosedByItsLastHolder) {
  TempDir dir;
  const char* const names[] = {"d/a.gif", "d/b.gif", "e/c.gif", "e/d.gif"};
  for (const char* name : names) dir.write(name, "GIF89a old");
  const int before = open_descriptors();
  ASSERT_GT(before, 0);
  {
    RealDisk disk;
    bool source_first = false;
    for (const char* name : names) {
      SCOPED_TRACE(name);
      source_first = !source_first;
      EXPECT_EQ(rewrite_in_place(disk, dir.at(name), "GIF89a new", {}, {},
                                 source_first)
                    .close_result,
                0);
      EXPECT_EQ(dir.read(name), "GIF89a new");
      EXPECT_EQ(open_descriptors(), before + 1);
    }
  }
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(dir.names("d"), "a.gif b.gif");
  EXPECT_EQ(dir.names("e"), "c.gif d.gif");
}

}  // namespace
