#include "platform/waiting_replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace {

/// A temporary file written in full beside name, waiting to replace the
/// file under name, which is held open as the run that judged it holds it.
WaitingReplacement replacing(const TempDir& dir, const std::string& name,
                             const std::string& bytes) {
  WaitingReplacement file;
  file.temp_path = dir.write("." + name + ".picnote-AAAAAA", bytes);
  file.final_path = dir.at(name);
  file.final_name = name;
  file.directory_fd =
      open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  file.lock_fd = open(file.temp_path.c_str(), O_RDWR | O_CLOEXEC);
  file.replaces_old = true;
  file.old_fd = open(file.final_path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  EXPECT_EQ(fstat(file.old_fd, &st), 0);
  file.old_file.device = static_cast<std::uint64_t>(st.st_dev);
  file.old_file.inode = static_cast<std::uint64_t>(st.st_ino);
  return file;
}

TEST(WaitingReplacement, TheReplacedFileIsGoneOnceTheNewOneHasItsName) {
  TempDir dir;
  dir.write("a.gif", "old a");
  WaitingReplacement file = replacing(dir, "a.gif", "new a");
  KeptFile kept = KeptFile::kNone;
  ASSERT_TRUE(put_replacement_in_place(file, kept));
  EXPECT_EQ(kept, KeptFile::kNone);
  EXPECT_TRUE(file.in_place);
  EXPECT_EQ(dir.read("a.gif"), "new a");
  // Nothing waits under the temporary name: a stop now leaves no file.
  EXPECT_EQ(dir.names(), "a.gif");
  let_go_of_replacement(file);
  EXPECT_EQ(dir.names(), "a.gif");
  EXPECT_EQ(file.lock_fd, -1);
  EXPECT_EQ(file.old_fd, -1);
  EXPECT_EQ(file.directory_fd, -1);
}

TEST(WaitingReplacement, AFileSwappedOutThatIsNotTheOneJudgedIsNeverRemoved) {
  // Another writer renamed its own file onto the name after the run judged
  // the old one: the swap is undone and the newcomer kept.
  TempDir dir;
  dir.write("a.gif", "old a");
  WaitingReplacement file = replacing(dir, "a.gif", "new a");
  dir.write("other", "another writer's a");
  ASSERT_EQ(std::rename(dir.at("other").c_str(), dir.at("a.gif").c_str()), 0);
  KeptFile kept = KeptFile::kNone;
  EXPECT_FALSE(put_replacement_in_place(file, kept));
  EXPECT_EQ(kept, KeptFile::kChanged);
  drop_replacement(file);
  EXPECT_EQ(dir.read("a.gif"), "another writer's a");
  EXPECT_EQ(dir.names(), "a.gif");
}

}  // namespace
