#pragma once

#include <sys/types.h>

#include <utility>
#include <vector>

/// True for a file system (a statfs f_type) whose files the kernel itself
/// keeps on a local disk or in memory: ext2, ext3 and ext4, xfs, btrfs,
/// tmpfs and f2fs. A close of a file there reports no write error (a write
/// that failed said so itself), and its check of a write is the kernel's
/// check of the mode, ACL and inode flags, with no server or daemon asked.
bool is_local_file_system(long type);

/// Which devices hold local file systems, learned once a device for the
/// run (with fstatfs of a file open on it): a run seldom meets more than a
/// few.
class LocalFileSystems {
 public:
  /// True when device, on which the open file fd lies, holds a local file
  /// system; false also when that cannot be learned.
  bool holds(int fd, dev_t device);

 private:
  std::vector<std::pair<dev_t, bool>> known_;
};
