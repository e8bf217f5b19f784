#include "platform/local_file_systems.h"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <algorithm>

bool is_local_file_system(long type) {
  // ext2 and ext3 share ext4's magic number; a 32-bit f_type may carry
  // btrfs's and f2fs's with a sign.
  switch (static_cast<unsigned long>(type) & 0xFFFFFFFFUL) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

bool LocalFileSystems::holds(int fd, dev_t device) {
  const auto known = std::find_if(
      known_.begin(), known_.end(),
      [device](const auto& entry) { return entry.first == device; });
  if (known != known_.end()) return known->second;
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return false;
  const bool local = is_local_file_system(static_cast<long>(fs.f_type));
  known_.emplace_back(device, local);
  return local;
}
