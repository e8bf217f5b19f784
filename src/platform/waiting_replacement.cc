#include "platform/waiting_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/real_disk_helpers.h"
#include "platform/stale_temporaries.h"

namespace {

bool still_holds(const std::string& path, std::uint64_t device,
                 std::uint64_t inode) {
  struct stat now {};
  return lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
         static_cast<std::uint64_t>(now.st_dev) == device &&
         static_cast<std::uint64_t>(now.st_ino) == inode;
}

/// Moves the temporary file onto a name that must still be free.
bool claim_free_name(const WaitingReplacement& file, KeptFile& kept) {
  const char* temp = file.temp_path.c_str();
  const char* final_name = file.final_path.c_str();
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, final_name, RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    if (errno == EEXIST) kept = KeptFile::kChanged;
    return false;
  }
  // A file system without the flag: a second link fails just as well when
  // the name is taken.
  if (link(temp, final_name) == 0) {
    unlink(temp);
    return true;
  }
  if (errno == EEXIST) {
    kept = KeptFile::kChanged;
    return false;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  // Nor hard links: the name is looked at once more, as near to the rename
  // as it can be.
  struct stat st {};
  if (lstat(final_name, &st) == 0) {
    kept = KeptFile::kChanged;
    errno = EEXIST;
    return false;
  }
  return rename(temp, final_name) == 0;
}

/// Gives an unnamed file its temporary name, or another of the same form
/// (written over the first, so that the signal cleanup's pointer to it
/// stays good) while the name is taken.
bool name_waiting_file(WaitingReplacement& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (name_locked_file(file.lock_fd, file.temp_path)) {
      file.named = true;
      return true;
    }
    if (errno != EEXIST) return false;
    const std::string letters = real_disk_detail::random_letters();
    file.temp_path.replace(file.temp_path.size() - letters.size(),
                           letters.size(), letters);
  }
  return false;
}

void let_go_of_lock(WaitingReplacement& file) {
  if (file.lock_fd < 0) return;
  const int error = errno;
  ::close(file.lock_fd);
  file.lock_fd = -1;
  errno = error;
}

}  // namespace

bool put_replacement_in_place(WaitingReplacement& file, KeptFile& kept) {
  kept = KeptFile::kNone;
  bool renamed = false;
  if (!file.named && !name_waiting_file(file)) return false;
  if (file.claim_new) {
    renamed = claim_free_name(file, kept);
  } else if (file.replaces_old &&
             !still_holds(file.final_path, file.old_device, file.old_inode)) {
    // Another file took the place of the one that was looked at.
    kept = KeptFile::kChanged;
    errno = EEXIST;
  } else {
    renamed = rename(file.temp_path.c_str(), file.final_path.c_str()) == 0;
  }
  file.in_place = renamed;
  return renamed;
}

void let_go_of_replacement(WaitingReplacement& file) {
  let_go_of_lock(file);
}

void drop_replacement(WaitingReplacement& file) {
  if (file.named && !file.in_place) unlink(file.temp_path.c_str());
  let_go_of_lock(file);
}
