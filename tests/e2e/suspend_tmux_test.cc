// Ctrl-Z and fg in the pager, in a real terminal (tmux 80x25): the shell gets
// the terminal in its own modes while the program is stopped, and the pager
// takes single keys again once it is brought back, with the page drawn
// again and none of the terminal's answers to position queries shown or
// left for the shell.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/gif_bytes.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

/// Polls the pane's modes until they hold word (up to about five seconds).
bool modes_become(TmuxSession& pane, const std::string& word) {
  for (int tries = 0; tries < 100; ++tries) {
    if (pane.terminal_modes().find(word) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

/// Polls the pane until it shows screen (up to about five seconds).
bool screen_becomes(TmuxSession& pane, const std::vector<std::string>& screen) {
  for (int tries = 0; tries < 100; ++tries) {
    if (pane.screen() == screen) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(SuspendInTmux, CtrlZGivesTheShellItsModesAndFgGivesThePagerItsKeys) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  dir.write("a.gif", GifBytes::header().comment(text).image().trailer().str());
  TmuxSession pane(dir.path());
  // Alone on the line: the shell would run the rest of a list at the stop.
  pane.type(shell_quote(PICNOTE_BINARY) + " /d a.gif");
  pane.keys("Enter");
  ASSERT_TRUE(pane.wait_for("Press a key for more...>"));
  std::string paging = pane.terminal_modes();
  EXPECT_NE(paging.find(" -icanon "), std::string::npos) << paging;
  EXPECT_NE(paging.find(" -echo "), std::string::npos) << paging;

  const std::vector<std::string> page = pane.screen();
  pane.keys("C-z");
  ASSERT_TRUE(pane.wait_for("Stopped")) << pane.screen_text();
  std::string stopped = pane.terminal_modes();
  for (const char* word : {" icanon ", " echo ", " icrnl "}) {
    EXPECT_NE(stopped.find(word), std::string::npos) << word << stopped;
  }

  pane.type("fg");
  pane.keys("Enter");
  ASSERT_TRUE(modes_become(pane, " -icanon ")) << pane.terminal_modes();
  EXPECT_NE(pane.terminal_modes().find(" -echo "), std::string::npos);
  // The shell wrote over the page; it is drawn again, with its prompt.
  EXPECT_TRUE(screen_becomes(pane, page)) << pane.screen_text();

  // One key, no Enter: the pager goes on to the end prompt.
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("<End of Comments for a.gif - Press a key>"))
      << pane.screen_text();
  pane.type("y");
  ASSERT_TRUE(pane.wait_for("Done.\n$")) << pane.screen_text();
  // fg gives the job's exit status; and nothing was left waiting in the
  // input to come before the command typed at the shell.
  pane.type("echo EXIT=$?");
  pane.keys("Enter");
  ASSERT_TRUE(pane.wait_for("\nEXIT=")) << pane.screen_text();
  std::vector<std::string> rows = pane.screen();
  std::string screen = pane.screen_text();
  EXPECT_NE(std::find(rows.begin(), rows.end(), "$ echo EXIT=$?"), rows.end())
      << screen;
  EXPECT_NE(std::find(rows.begin(), rows.end(), "EXIT=0"), rows.end())
      << screen;
  EXPECT_EQ(screen.find(";1R"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("^["), std::string::npos) << screen;
  std::string after = pane.terminal_modes();
  EXPECT_NE(after.find(" icanon "), std::string::npos) << after;
}

}  // namespace
