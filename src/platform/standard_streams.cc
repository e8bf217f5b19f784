// RealDisk's standard input and output as source and destination.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fd_write.h"
#include "platform/real_disk.h"
#include "platform/real_disk_helpers.h"

using namespace real_disk_detail;

namespace {

/// A descriptor for a standard stream that the run may close when done.
int duplicate(int fd) {
  // The lowest free number from 3 up is taken, so the copy never lands on 0, 1 or 2 even when one
  // of them is closed.
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

/// An unnamed file in the directory for temporary files; it goes away with
/// its last descriptor.
int open_scratch() {
  const char* dir = std::getenv("TMPDIR");
  if (!dir || *dir == '\0') dir = "/tmp";
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these two errors, which open gives where O_TMPFILE is not supported, lead to the named
  // file below; others go back to the caller in errno.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  std::string name = std::string(dir) + "/.picnote-scratch-" + random_letters();
  fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

Handle RealDisk::open_standard_input() {
  if (!has_free_slot()) return -1;
  int fd = duplicate(STDIN_FILENO);
  if (fd < 0) {
    fail(errno);
    return -1;
  }
  return take_slot(fd, false);
}

Handle RealDisk::open_standard_input_to_reread() {
  struct stat st {};
  const off_t here = lseek(STDIN_FILENO, 0, SEEK_CUR);
  // A pipe cannot seek and leaves here at -1, so it is copied to a scratch file below. A regular
  // file can be reread as it is, and the offset it stood at is kept as its origin.
  if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && here >= 0) {
    const Handle handle = open_standard_input();
    if (handle != -1) slots_[handle - kFirstHandle].origin = here;
    return handle;
  }
  // Asked before the copy, since bytes drained from a pipe could not be given back.
  if (!has_free_slot()) return -1;
  const int fd = open_scratch();
  if (fd < 0) {
    fail(errno);
    return -1;
  }
  constexpr std::size_t kPiece = 64 * 1024;
  std::unique_ptr<char[]> piece(new char[kPiece]);
  for (;;) {
    const ssize_t got = read_retry(STDIN_FILENO, piece.get(), kPiece);
    const auto count = static_cast<std::size_t>(got < 0 ? 0 : got);
    if (got < 0 || write_all(fd, piece.get(), count) != count) {
      fail(errno);
      ::close(fd);
      return -1;
    }
    if (got == 0) break;
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    fail(errno);
    ::close(fd);
    return -1;
  }
  return take_slot(fd, false);
}

Handle RealDisk::create_standard_output(bool last_part_only) {
  if (!has_free_slot()) return -1;
  int out = duplicate(STDOUT_FILENO);
  // A failed duplicate passes its -1 through, so no scratch file is made and errno is still that
  // of the failure.
  int fd = out < 0 || !last_part_only ? out : open_scratch();
  if (fd < 0) {
    fail(errno);
    if (out >= 0) ::close(out);
    return -1;
  }
  Handle handle = take_slot(fd, true);
  if (handle == -1) {
    if (fd != out) ::close(out);
    return -1;
  }
  if (fd != out) slots_[handle - kFirstHandle].copy_to = out;
  return handle;
}
