// Ctrl-C or SIGTERM in the middle of a long create, in a real terminal (tmux
// 80x25): the terminal comes back in its own modes, a new destination is not
// left behind, an old one stays as it was, and a device the run only wrote
// into stays in place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "support/gif_bytes.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

/// A GIF whose image data is 50 million sub-blocks of one byte (100 MB):
/// the spinner turns at every 30th, and drawing it keeps the copy going for
/// seconds in a terminal, long after the first step is on the screen.
void write_slow_gif(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << GifBytes::header("89a", 100, 100).str();
  out.write("\x2c\0\0\0\0\x64\0\x64\0\0\x08", 11);
  std::string chunk;
  for (int i = 0; i < 1 << 20; ++i) chunk += "\x01\x55";
  for (int i = 0; i < 50; ++i) out << chunk;
  out.write("\0\x3b", 2);
}

class InterruptInTmux : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    write_slow_gif(dir_.at("slow.gif"));
    session_ = std::make_unique<TmuxSession>(dir_.path());
  }

  /// Starts the create of slow.gif into dest and presses Ctrl-C (or calls
  /// interrupt) once the spinner turns, that is while the destination is open
  /// and being written. Returns the screen after the shell has printed the
  /// exit status.
  std::string interrupt_create(const std::string& dest,
                               const std::function<void()>& interrupt = {}) {
    EXPECT_NE(session_->terminal_modes().find(" icanon "), std::string::npos);
    session_->type(shell_quote(PICNOTE_BINARY) + " /c --overwrite slow.gif " +
                   dest);
    session_->keys("Enter");
    const std::regex spinning("Creating " + dest + " +[-\\\\|/]");
    bool spun = false;
    for (int tries = 0; tries < 200 && !spun; ++tries) {
      spun = std::regex_search(session_->screen_text(), spinning);
      if (!spun) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(spun) << session_->screen_text();
    std::string during = session_->terminal_modes();
    EXPECT_NE(during.find(" -icanon "), std::string::npos) << during;
    if (interrupt) {
      interrupt();
    } else {
      session_->keys("C-c");
    }
    // The shell's next prompt must show: an escape sequence cut short by the
    // signal would leave the terminal taking the prompt for its end.
    EXPECT_TRUE(session_->wait_for("\n$", 20000)) << session_->screen_text();
    session_->type("echo after-$?");
    session_->keys("Enter");
    EXPECT_TRUE(session_->wait_for("\nafter-")) << session_->screen_text();
    std::string after = session_->terminal_modes();
    EXPECT_NE(after.find(" icanon "), std::string::npos) << after;
    EXPECT_NE(after.find(" echo "), std::string::npos) << after;
    return session_->screen_text();
  }

  /// The process of the binary running in the test's directory; -1 when
  /// there is none.
  pid_t running_picnote() {
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc", ignored)) {
      const std::string proc = entry.path().string();
      if (std::filesystem::read_symlink(proc + "/exe", ignored) !=
          std::filesystem::path(PICNOTE_BINARY))
        continue;
      std::string cwd = std::filesystem::read_symlink(proc + "/cwd", ignored);
      if (cwd + "/" == dir_.path())
        return static_cast<pid_t>(std::stol(entry.path().filename()));
    }
    return -1;
  }

  TempDir dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(InterruptInTmux, CtrlCRestoresTheTerminalAndRemovesThePartialCopy) {
  std::string screen = interrupt_create("copy.gif");
  EXPECT_NE(screen.find("after-130"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Done."), std::string::npos) << screen;
  EXPECT_EQ(dir_.names(), "slow.gif") << "the copy or its temporary file";
}

TEST_F(InterruptInTmux, AnOldCopyStaysAsItWasAfterCtrlCOrSigterm) {
  const std::string old_copy = GifBytes::header().image().trailer().str();
  struct Case {
    const char* what;
    bool sigterm;
    const char* status;
  } cases[] = {{"Ctrl-C", false, "after-130"}, {"SIGTERM", true, "after-143"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write("copy.gif", old_copy);
    std::function<void()> interrupt;
    if (c.sigterm) {
      interrupt = [&] {
        pid_t pid = running_picnote();
        ASSERT_GT(pid, 0) << "the run is not to be found";
        kill(pid, SIGTERM);
      };
    }
    std::string screen = interrupt_create("copy.gif", interrupt);
    EXPECT_NE(screen.find(c.status), std::string::npos) << screen;
    EXPECT_EQ(dir_.read("copy.gif"), old_copy);
    EXPECT_EQ(dir_.names(), "copy.gif slow.gif") << "a temporary file is left";
    session_->type("clear");
    session_->keys("Enter");
  }
}

TEST_F(InterruptInTmux, CtrlCLeavesADeviceDestinationInPlace) {
  // A device node of its own, so that a fault removes that and not
  // /dev/null.
  const std::string node = dir_.at("null.dev");
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here (needs root)";
  }
  std::string screen = interrupt_create("null.dev");
  EXPECT_NE(screen.find("after-130"), std::string::npos) << screen;
  struct stat st {};
  ASSERT_EQ(stat(node.c_str(), &st), 0) << "the device node was removed";
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
