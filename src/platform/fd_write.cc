/*
 * Repeats write(2) from where it stopped until all is written or it fails.
 */
#include "platform/fd_write.h"

#include <unistd.h>

#include <cerrno>

std::size_t write_all(int fd, const char* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(fd, data + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A zero return sets no errno itself.
      if (put == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  return done;
}
