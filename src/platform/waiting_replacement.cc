#include "platform/waiting_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/real_disk_helpers.h"
#include "platform/signal_cleanup.h"
#include "platform/stale_temporaries.h"

using real_disk_detail::same_inode;

namespace {

/// True when name in the directory is the file the replacement is to
/// replace, held open at its old_fd.
bool holds_old_file(const WaitingReplacement& file, const std::string& name) {
  struct stat now {};
  if (fstatat(file.directory_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) !=
          0 ||
      !S_ISREG(now.st_mode)) {
    return false;
  }
  if (file.old_file.inode != 0) {
    return static_cast<std::uint64_t>(now.st_dev) == file.old_file.device &&
           static_cast<std::uint64_t>(now.st_ino) == file.old_file.inode;
  }
  struct stat judged {};
  return fstat(file.old_fd, &judged) == 0 && same_inode(now, judged);
}

/// Moves the temporary file onto a name that must still be free.
bool claim_free_name(const WaitingReplacement& file, KeptFile& kept) {
  const int dir = file.directory_fd;
  const std::string temp = temp_name_of(file);
  const char* final_name = file.final_name.c_str();
  if (renameat2(dir, temp.c_str(), dir, final_name, RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    if (errno == EEXIST) kept = KeptFile::kChanged;
    return false;
  }
  // A file system without the flag: a second link fails just as well when
  // the name is taken.
  if (linkat(dir, temp.c_str(), dir, final_name, 0) == 0) {
    unlinkat(dir, temp.c_str(), 0);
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
  if (fstatat(dir, final_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    kept = KeptFile::kChanged;
    errno = EEXIST;
    return false;
  }
  return renameat(dir, temp.c_str(), dir, final_name) == 0;
}

/// Replaces the file looked at with the temporary file, where the file
/// system cannot swap two names: the name is looked at once more, as near
/// to the rename as it can be.
bool rename_over_old(const WaitingReplacement& file, const std::string& temp,
                     KeptFile& kept) {
  const int dir = file.directory_fd;
  if (!holds_old_file(file, file.final_name)) {
    kept = KeptFile::kChanged;
    errno = EEXIST;
    return false;
  }
  return renameat(dir, temp.c_str(), dir, file.final_name.c_str()) == 0;
}

/// Swaps the temporary file with the file under the name, then keeps the
/// swap only when what came out is the file looked at: anything else (a
/// file renamed onto the name meanwhile) is swapped back and kept, and the
/// old file removed only after the check.
bool swap_with_old(WaitingReplacement& file, KeptFile& kept) {
  const int dir = file.directory_fd;
  const std::string temp = temp_name_of(file);
  const char* final_name = file.final_name.c_str();
  // Until the old file is gone the temporary name holds it, which the
  // signal cleanup must not remove.
  CleanupSignalsHeld held;
  if (renameat2(dir, temp.c_str(), dir, final_name, RENAME_EXCHANGE) != 0) {
    if (errno == EINVAL) return rename_over_old(file, temp, kept);
    if (errno == ENOENT) {
      // Nothing under the name any more: the file looked at is gone.
      kept = KeptFile::kChanged;
      errno = EEXIST;
    }
    return false;
  }
  if (holds_old_file(file, temp)) {
    file.in_place = true;
    unlinkat(dir, temp.c_str(), 0);
    return true;
  }
  kept = KeptFile::kChanged;
  if (renameat2(dir, temp.c_str(), dir, final_name, RENAME_EXCHANGE) != 0) {
    // The newcomer stays under the temporary name, never to be removed.
    file.in_place = true;
    return false;
  }
  errno = EEXIST;
  return false;
}

/// Gives an unnamed file its temporary name, or another of the same form
/// (written over the first, so that the signal cleanup's pointer to it
/// stays good) while the name is taken.
bool name_waiting_file(WaitingReplacement& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (name_locked_file(file.lock_fd, file.directory_fd, temp_name_of(file))) {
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

void close_kept(int& fd) {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
}

/// Lets go of a descriptor held by its share, or closes it when the file
/// holds it alone.
void let_go(int& fd, SharedDescriptor& share) {
  if (share) {
    share.reset();
    fd = -1;
    return;
  }
  close_kept(fd);
}

void let_go_of_descriptors(WaitingReplacement& file) {
  const int error = errno;
  close_kept(file.lock_fd);
  let_go(file.old_fd, file.old_share);
  let_go(file.directory_fd, file.directory_share);
  errno = error;
}

}  // namespace

SharedDescriptor SharedDescriptor::owning(int fd) {
  SharedDescriptor share;
  if (fd >= 0) share.held_ = std::make_shared<const Held>(fd);
  return share;
}

SharedDescriptor::Held::~Held() {
  const int error = errno;
  ::close(fd);
  errno = error;
}

std::string temp_name_of(const WaitingReplacement& file) {
  return file.temp_path.substr(real_disk_detail::final_start(file.temp_path));
}

bool put_replacement_in_place(WaitingReplacement& file, KeptFile& kept) {
  kept = KeptFile::kNone;
  bool renamed = false;
  if (!file.named && !name_waiting_file(file)) return false;
  if (file.claim_new) {
    renamed = claim_free_name(file, kept);
  } else if (file.replaces_old) {
    renamed = swap_with_old(file, kept);
  } else {
    renamed = renameat(file.directory_fd, temp_name_of(file).c_str(),
                       file.directory_fd, file.final_name.c_str()) == 0;
  }
  file.in_place = file.in_place || renamed;
  // The directory itself may have been switched: the files after this one
  // open it again by its name.
  if (kept == KeptFile::kChanged) file.directory_share.doubt();
  return renamed;
}

void let_go_of_replacement(WaitingReplacement& file) {
  let_go_of_descriptors(file);
}

void drop_replacement(WaitingReplacement& file) {
  if (file.named && !file.in_place) {
    unlinkat(file.directory_fd, temp_name_of(file).c_str(), 0);
  }
  let_go_of_descriptors(file);
}
