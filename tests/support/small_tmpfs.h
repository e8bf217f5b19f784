#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

/// A 5 MiB tmpfs mounted on a directory while it lives, for the tests of a
/// full disk; mounting needs root, so tests skip where it fails (why()).
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::string& mount_point)
      : mount_point_(mount_point),
        mounted_(mount("tmpfs", mount_point.c_str(), "tmpfs", 0,
                       "size=5m") == 0),
        error_(mounted_ ? 0 : errno) {}
  ~SmallTmpfs() {
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  /// Why the mount failed, for the skip message.
  std::string why() const {
    return "cannot mount a 5 MiB tmpfs here (needs root): " +
           std::string(std::strerror(error_));
  }

 private:
  std::string mount_point_;
  bool mounted_;
  int error_;
};
