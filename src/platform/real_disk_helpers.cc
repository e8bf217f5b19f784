#include "platform/real_disk_helpers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

namespace real_disk_detail {

ssize_t read_retry(int fd, char* out, std::size_t count) {
  ssize_t got;
  do {
    got = ::read(fd, out, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

std::size_t final_start(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // "a/b.gif" gives 2, "b.gif" gives 0, and "a/" gives 2, its length, so the final name is empty.
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string directory_of(const std::string& path) {
  return path.substr(0, final_start(path));
}

std::string random_letters() {
  // Shared by the threads that write files side by side.
  static std::atomic<std::uint64_t> counter{0};
  // Taken once: a child forked later shares it, and the clock and O_EXCL
  // keep the two apart.
  static const auto process = static_cast<std::uint64_t>(getpid());
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                    (process << 20) ^
                    ((counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ULL);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return temporary_letters(x);
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool identity_of_open_file(int fd, FileIdentity& identity) {
  struct statx st {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0) {
    return false;
  }
  identity = identity_of(st);
  return true;
}

bool look_at_open_file(int fd, struct stat& st, FileIdentity& identity,
                       InodeFlags* flags) {
  constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_NLINK |
                               STATX_UID | STATX_GID | STATX_ATIME |
                               STATX_MTIME | STATX_INO | STATX_SIZE;
  struct statx seen {};
  if (statx(fd, "", AT_EMPTY_PATH, kWanted | STATX_BTIME, &seen) != 0 ||
      (seen.stx_mask & kWanted) != kWanted) {
    // A system or file system that tells less: the two looks of old.
    return fstat(fd, &st) == 0 && identity_of_open_file(fd, identity);
  }
  st = {};
  st.st_dev = makedev(seen.stx_dev_major, seen.stx_dev_minor);
  st.st_ino = seen.stx_ino;
  st.st_mode = seen.stx_mode;
  st.st_nlink = seen.stx_nlink;
  st.st_uid = seen.stx_uid;
  st.st_gid = seen.stx_gid;
  st.st_size = static_cast<off_t>(seen.stx_size);
  st.st_atim = {seen.stx_atime.tv_sec, seen.stx_atime.tv_nsec};
  st.st_mtim = {seen.stx_mtime.tv_sec, seen.stx_mtime.tv_nsec};
  identity = identity_of(seen);
  if (flags) *flags = {seen.stx_attributes, seen.stx_attributes_mask};
  return true;
}

FileIdentity identity_of(const struct statx& st) {
  FileIdentity identity;
  identity.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  identity.inode = st.stx_ino;
  if ((st.stx_mask & STATX_BTIME) != 0) {
    identity.born =
        static_cast<std::uint64_t>(st.stx_btime.tv_sec) * 1'000'000'000U +
        st.stx_btime.tv_nsec;
  }
  return identity;
}

}  // namespace real_disk_detail
