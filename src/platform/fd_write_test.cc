#include "platform/fd_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "support/pattern_bytes.h"
#include "support/temp_dir.h"

namespace {

struct WriteCase {
  const char* label;
  /// Where the bytes go: "file" for a new file, a device path, or "" for a
  /// descriptor that is not open.
  std::string target;
  std::size_t size;
  std::size_t written;
  /// errno after a short write; 0 when every byte went.
  int error;
};

TEST(WriteAll, WritesEveryByteOrTellsWhyNot) {
  const WriteCase cases[] = {
      {"more than one write of a file", "file", 3 * 65536 + 17, 3 * 65536 + 17,
       0},
      {"nothing to write", "/dev/full", 0, 0, 0},
      {"a full disk", "/dev/full", 100, 0, ENOSPC},
      {"a descriptor that is not open", "", 10, 0, EBADF},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string path = c.target == "file" ? dir.at("out") : c.target;
    int fd = path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    if (!path.empty()) {
      ASSERT_GE(fd, 0);
    }
    const std::string bytes = pattern_bytes(c.size);
    errno = 0;
    EXPECT_EQ(write_all(fd, bytes.data(), bytes.size()), c.written);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(write_all(fd, bytes), c.error == 0);
    if (fd >= 0) close(fd);
    if (c.target == "file") {
      // Both calls wrote the whole text, one after the other.
      EXPECT_TRUE(dir.read("out") == bytes + bytes);
    }
  }
}

void ignore_signal(int) {}

TEST(WriteAll, GoesOnAfterASignalCutsAWriteShort) {
  // A small pipe and a reader that signals the writer after its first read:
  // the writer's write(2) then ends early, after part of the bytes or none,
  // and every byte must still arrive, in order.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  struct sigaction action {};
  action.sa_handler = ignore_signal;  // no SA_RESTART
  struct sigaction saved {};
  sigaction(SIGUSR1, &action, &saved);
  const std::string bytes = pattern_bytes(256 * 1024);
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(fds[1]);
    std::string got;
    char chunk[1024];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) {
      if (got.empty()) kill(getppid(), SIGUSR1);
      got.append(chunk, static_cast<std::size_t>(n));
    }
    _exit(got == bytes ? 0 : 1);
  }
  close(fds[0]);
  const std::size_t written = write_all(fds[1], bytes.data(), bytes.size());
  close(fds[1]);
  int status = 0;
  waitpid(reader, &status, 0);
  sigaction(SIGUSR1, &saved, nullptr);
  EXPECT_EQ(written, bytes.size());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the reader did not get the bytes whole and in order";
}

}  // namespace
