#include "platform/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace {

constexpr std::string_view kMark = ".picnote-";
constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
/// Of the six letters, the first three vary; the last three check them.
constexpr std::size_t kVarying = 3;

/// The three check letters of three varying ones.
std::string check_letters(std::string_view varying) {
  std::uint64_t x = 0x7A3C5E1F2B4D6981ULL;
  for (const char c : varying) {
    x = (x ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    x ^= x >> 29;
  }
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 31;
  std::string letters;
  for (std::size_t i = kVarying; i < kTemporaryLetters; ++i) {
    letters += kLetters[x % kLetters.size()];
    x /= kLetters.size();
  }
  return letters;
}

bool is_letter_or_digit(char c) {
  return kLetters.find(c) != std::string_view::npos;
}

/// True for a file only a run of this program leaves: a regular file with
/// no other name, owned by the user running.
bool is_own_leftover(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid();
}

/// Opens the entry name of the directory dir_fd for the lock only, without
/// following a link or waiting on a FIFO; -1 when it cannot be opened.
int open_for_lock(int dir_fd, const char* name) {
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = openat(dir_fd, name, O_RDONLY | kFlags);
  if (fd < 0 && errno == EACCES) fd = openat(dir_fd, name, O_WRONLY | kFlags);
  return fd;
}

/// Removes the entry name when it is a regular file of a dead run.
bool remove_if_dead(int dir_fd, const char* name) {
  const int fd = open_for_lock(dir_fd, name);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held {
  }, named{};
  // A living writer holds the lock; the lock taken, the name must still be
  // the file locked, not one made meanwhile.
  if (fstat(fd, &held) == 0 && is_own_leftover(held) &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
    removed = unlinkat(dir_fd, name, 0) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

std::string temporary_letters(std::uint64_t seed) {
  std::string letters;
  for (std::size_t i = 0; i < kVarying; ++i) {
    letters += kLetters[seed % kLetters.size()];
    seed /= kLetters.size();
  }
  return letters + check_letters(letters);
}

bool is_temporary_name(std::string_view name) {
  if (name.size() < 2 + kMark.size() + kTemporaryLetters || name[0] != '.') {
    return false;
  }
  const std::string_view tail = name.substr(name.size() - kTemporaryLetters);
  const std::string_view mark =
      name.substr(name.size() - kTemporaryLetters - kMark.size(), kMark.size());
  return mark == kMark &&
         std::all_of(tail.begin(), tail.end(), is_letter_or_digit) &&
         tail.substr(kVarying) == check_letters(tail.substr(0, kVarying));
}

int open_unnamed_locked(int directory_fd, mode_t mode) {
  const int fd =
      openat(directory_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool can_name_open_files() {
  static const bool proc_here = access("/proc/self/fd", X_OK) == 0;
  return proc_here;
}

bool name_locked_file(int fd, int directory_fd, const std::string& name) {
  // A process with the privilege links the descriptor itself, without a
  // walk through /proc; one without it learns so once.
  static std::atomic<bool> empty_path_refused{false};
  if (!empty_path_refused.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", directory_fd, name.c_str(), AT_EMPTY_PATH) == 0) {
      return true;
    }
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
    empty_path_refused.store(true, std::memory_order_relaxed);
  }
  // The link through /proc names the open file itself.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), directory_fd, name.c_str(),
                AT_SYMLINK_FOLLOW) == 0;
}

void lock_temporary(int fd) {
  flock(fd, LOCK_EX | LOCK_NB);
}

int StaleTemporarySweep::sweep_once(const std::string& directory) {
  const char* path = directory.empty() ? "." : directory.c_str();
  struct stat st {};
  if (stat(path, &st) != 0) return 0;
  const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
  {
    // Another thread writing beside it meanwhile holds its file's lock.
    const std::lock_guard lock(mutex_);
    if (!swept_.insert(key).second) return 0;
  }
  DIR* dir = opendir(path);
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (!is_temporary_name(entry->d_name)) continue;
    if (remove_if_dead(dirfd(dir), entry->d_name)) ++removed;
  }
  closedir(dir);
  return removed;
}
