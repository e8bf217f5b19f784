#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/real_disk.h"
#include "support/temp_dir.h"

namespace {

/// Runs child in a forked process and returns its wait status.
int run_child(const std::function<void()>& child) {
  pid_t pid = fork();
  if (pid == 0) {
    child();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

bool died_by_sigint(int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
}

TEST(SignalCleanup, InterruptRemovesRegisteredFile) {
  TempDir dir;
  std::string partial = dir.write("partial.gif", "GIF8");
  int status = run_child([&] {
    install_signal_cleanup();
    cleanup_set_partial_file(partial.c_str());
    raise(SIGINT);
  });
  EXPECT_TRUE(died_by_sigint(status)) << "status " << status;
  EXPECT_FALSE(dir.exists("partial.gif"));
}

TEST(SignalCleanup, CreatedFileIsRemovedOnlyWhileOpen) {
  TempDir dir;
  int status = run_child([&] {
    install_signal_cleanup();
    RealDisk disk;
    Handle done = disk.create(dir.at("done.gif"), -1);
    disk.write(done, "complete", 8);
    disk.close(done);
    Handle open = disk.create(dir.at("open.gif"), -1);
    disk.write(open, "half", 4);
    raise(SIGINT);
  });
  EXPECT_TRUE(died_by_sigint(status)) << "status " << status;
  EXPECT_EQ(dir.names(), "done.gif") << "open.gif or a temporary file is left";
  EXPECT_EQ(dir.read("done.gif"), "complete");
}

TEST(SignalCleanup, CopyWrittenThroughALinkLeavesItsTargetAsItWas) {
  TempDir dir;
  dir.write("target.gif", "old contents");
  ASSERT_EQ(symlink("target.gif", dir.at("link.gif").c_str()), 0);
  int status = run_child([&] {
    install_signal_cleanup();
    RealDisk disk;
    Handle open = disk.create(dir.at("link.gif"), -1);
    disk.write(open, "half", 4);
    raise(SIGINT);
  });
  EXPECT_TRUE(died_by_sigint(status)) << "status " << status;
  EXPECT_EQ(dir.read("target.gif"), "old contents");
  struct stat st {};
  ASSERT_EQ(lstat(dir.at("link.gif").c_str(), &st), 0) << "the link stays";
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.names(), "link.gif target.gif") << "a temporary file is left";
}

// The file loop's workers make files while the thread that walks the files
// takes the signal: a file made at any moment, on any thread, is removed,
// with as many threads as -j allows.
TEST(SignalCleanup, FilesMadeOnOtherThreadsAreRemovedWhateverTheMoment) {
  TempDir dir;
  const struct {
    int threads;
    int trials;
    std::chrono::microseconds held;
  } runs[] = {{8, 10, std::chrono::microseconds(0)},
              {256, 3, std::chrono::microseconds(5000)}};
  int left = 0;
  int signals = 0;
  std::string names;
  for (const auto& run : runs)
    for (int trial = 0; trial < run.trials; ++trial) {
      ++signals;
      const int status = run_child([&] {
        install_signal_cleanup();
        std::atomic<int> files{0};
        std::vector<std::thread> writers;
        for (int t = 0; t < run.threads; ++t) {
          writers.emplace_back([&, t] {
            leave_outside_signals_to_other_threads();
            RealDisk disk;
            const std::string name = dir.at("f" + std::to_string(t) + ".gif");
            for (;;) {
              Handle handle = disk.create(name, -1);
              disk.write(handle, "GIF89a", 6);
              // As a file waits for the files before it to be put in place.
              std::this_thread::sleep_for(run.held);
              disk.close(handle);
              files.fetch_add(1);
            }
          });
        }
        while (files.load() < 2 * run.threads + 50 * trial) {
          std::this_thread::yield();
        }
        raise(SIGINT);
        _exit(3);
      });
      EXPECT_TRUE(died_by_sigint(status)) << "status " << status;
      for (const std::string& name : directory_listing(dir.path())) {
        if (name.find(".picnote-") == std::string::npos) continue;
        ++left;
        names += name + " ";
        unlink(dir.at(name).c_str());
      }
    }
  EXPECT_EQ(left, 0) << "temporary files left after " << signals
                     << " signals: " << names;
}

TEST(SignalCleanup, ClearedRegistrationLeavesFile) {
  TempDir dir;
  std::string kept = dir.write("kept.gif", "GIF8");
  int status = run_child([&] {
    install_signal_cleanup();
    cleanup_set_partial_file(kept.c_str());
    cleanup_set_partial_file(nullptr);
    raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(dir.exists("kept.gif"));
}

// A section within another holds the signals only as long as the outer
// one: one raised after the inner one ends still waits, and arrives, with
// the registered file removed, when the outer one ends.
TEST(SignalCleanup, SignalWithinNestedSectionsArrivesWhenTheOuterOneEnds) {
  TempDir dir;
  const std::string partial = dir.write(".a.gif.picnote-x", "partial");
  const std::string marker = dir.at("after-inner");
  const int status = run_child([&] {
    install_signal_cleanup();
    CleanupSignalsHeld outer;
    {
      const CleanupSignalsHeld inner;
      cleanup_set_partial_file(partial.c_str());
    }
    raise(SIGINT);
    // Still held: this runs, and the file stays until the outer section
    // ends.
    const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    if (access(partial.c_str(), F_OK) != 0) _exit(3);
  });
  EXPECT_TRUE(died_by_sigint(status)) << status;
  EXPECT_TRUE(dir.exists("after-inner"));
  EXPECT_FALSE(dir.exists(".a.gif.picnote-x"));
}

// A signal held back within a section cuts no call short: a read that
// waits goes on until its data comes (no EINTR), and the signal arrives,
// the registered file removed, when the section ends.
TEST(SignalCleanup, SignalWithinASectionLeavesAWaitingCallToFinish) {
  TempDir dir;
  const std::string partial = dir.write(".b.gif.picnote-y", "partial");
  const std::string marker = dir.at("read-whole");
  const int status = run_child([&] {
    install_signal_cleanup();
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) _exit(5);
    const pthread_t self = pthread_self();
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pthread_kill(self, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const ssize_t put = write(pipe_ends[1], "GIF", 3);
      static_cast<void>(put);
    });
    {
      CleanupSignalsHeld held;
      cleanup_set_partial_file(partial.c_str());
      char got[3];
      const ssize_t read_count = read(pipe_ends[0], got, sizeof got);
      other.join();
      if (read_count == 3) {
        const int fd =
            open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
      }
    }
    _exit(3);
  });
  EXPECT_TRUE(died_by_sigint(status)) << status;
  EXPECT_TRUE(dir.exists("read-whole")) << "the read was cut short";
  EXPECT_FALSE(dir.exists(".b.gif.picnote-y"));
}

// Ending a registration that was never made leaves the signals as they
// were: one held back by the caller stays held.
TEST(SignalCleanup, ClearingWithoutRegistrationLeavesTheSignalMaskAlone) {
  const int status = run_child([] {
    install_signal_cleanup();
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
    cleanup_set_partial_file(nullptr);
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    _exit(sigismember(&now, SIGINT) == 1 ? 0 : 4);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(SignalCleanup, InterruptRestoresTerminalSettings) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave_name = ptsname(master);
  int status = run_child([&] {
    int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios cooked;
    if (slave < 0 || tcgetattr(slave, &cooked) != 0) _exit(3);
    install_signal_cleanup();
    cleanup_set_terminal(slave, &cooked);
    termios raw = cooked;
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    raise(SIGINT);
  });
  EXPECT_TRUE(died_by_sigint(status)) << "status " << status;
  // The settings belong to the terminal, which lives on while master is open.
  int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  close(slave);
  close(master);
}

/// A pseudo-terminal in cooked mode, with the terminal's answer to a
/// position query waiting unread on the program's side.
class StoppedPager : public testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    const char report[] = "\x1b[5;1R\n";
    ASSERT_EQ(write(master_, report, sizeof report - 1),
              static_cast<ssize_t>(sizeof report - 1));
    // The pseudo-terminal hands written bytes on later; wait until the report
    // really waits on the slave's side, or the stop could come before it.
    pollfd waiting{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 5000), 1);
  }
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  /// Forks a pager in key mode that takes Ctrl-Z, after place has put it in
  /// its process group; it exits 0 when it is in key mode afterwards.
  pid_t start_pager(void (*place)()) {
    pid_t pid = fork();
    if (pid == 0) {
      place();
      install_signal_cleanup();
      cleanup_set_terminal(slave_, &cooked_);
      termios keys = cooked_;
      keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      tcsetattr(slave_, TCSANOW, &keys);
      cleanup_set_key_mode(&keys);
      raise(SIGTSTP);
      termios now;
      tcgetattr(slave_, &now);
      _exit((now.c_lflag & ICANON) ? 4 : 0);
    }
    return pid;
  }

  void expect_key_mode() {
    termios after;
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_FALSE(after.c_lflag & ICANON);
    EXPECT_FALSE(after.c_lflag & ECHO);
  }

  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
};

TEST_F(StoppedPager, StopGivesBackTheTerminalAndContinueSetsTheKeyModeAgain) {
  // A group of its own beside the test's, in its session: the stop is not
  // dropped, however the test itself was started.
  pid_t pid = start_pager([] { setpgid(0, 0); });
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  // Nothing is left for the shell to read as a line of its own.
  fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
  char left[16];
  EXPECT_EQ(read(slave_, left, sizeof left), -1);
  termios stopped;
  ASSERT_EQ(tcgetattr(slave_, &stopped), 0);
  EXPECT_TRUE(stopped.c_lflag & ICANON);
  EXPECT_TRUE(stopped.c_lflag & ECHO);
  kill(pid, SIGCONT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status;
  expect_key_mode();
}

TEST_F(StoppedPager, AStopTheSystemDropsLeavesTheKeyMode) {
  // A session of its own: an orphaned process group, whose stop the system
  // drops, so that no SIGCONT follows.
  pid_t pid = start_pager([] { setsid(); });
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status;
  expect_key_mode();
}

}  // namespace
