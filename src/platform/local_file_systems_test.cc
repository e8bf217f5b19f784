#include "platform/local_file_systems.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

TEST(LocalFileSystems, OnlyTheKernelsOwnDiskAndMemoryFileSystemsAreLocal) {
  for (long type : {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, TMPFS_MAGIC}) {
    EXPECT_TRUE(is_local_file_system(type)) << std::hex << type;
  }
  // btrfs's and f2fs's numbers, as a 32-bit f_type carries them too.
  for (unsigned long type : {0x9123683EUL, 0xF2F52010UL}) {
    EXPECT_TRUE(is_local_file_system(static_cast<long>(type)));
    EXPECT_TRUE(is_local_file_system(static_cast<int>(type)));
  }
  constexpr long kNfs = 0x6969, kFuse = 0x65735546, kSmb2 = 0xFE534D42;
  for (long type : {kNfs, kFuse, kSmb2, long{RAMFS_MAGIC},
                    long{OVERLAYFS_SUPER_MAGIC}, long{PROC_SUPER_MAGIC}}) {
    EXPECT_FALSE(is_local_file_system(type)) << std::hex << type;
  }
}

TEST(LocalFileSystems, EachDeviceIsLearnedOnce) {
  TempDir dir;
  const int fd = open(dir.write("f", "x").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  const int proc = open("/proc/self", O_PATH | O_CLOEXEC);
  ASSERT_GE(proc, 0);
  struct stat proc_st {};
  ASSERT_EQ(fstat(proc, &proc_st), 0);
  LocalFileSystems systems;
  const bool local = systems.holds(fd, st.st_dev);
  EXPECT_FALSE(systems.holds(proc, proc_st.st_dev));
  close(fd);
  close(proc);
  // Known now, the devices need no descriptor.
  EXPECT_EQ(systems.holds(-1, st.st_dev), local);
  EXPECT_FALSE(systems.holds(-1, proc_st.st_dev));
  // A device that cannot be learned is not taken for a local one.
  EXPECT_FALSE(systems.holds(-1, st.st_dev + 1));
}

}  // namespace
