// The real binary in a real terminal: tmux 80x25.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/binary_in_tmux.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"

namespace {

using SpineInTmux = BinaryInTmux;

TEST_F(SpineInTmux, ShowsBannerAndHelpScreen) {
  session_->type("clear; ./picnote");
  session_->keys("Enter");
  ASSERT_TRUE(session_->wait_for("/h or /? - displays this help screen"));
  // The prompt must be back before the screen is read.
  ASSERT_TRUE(session_->wait_for("\n$"));

  // clear leaves the cursor at the top, so the banner's two newlines come
  // first.
  std::string expected = "\n\nPICNOTE V1.0\n";
  std::string help = kHelp;
  // One blank goes per pass and the search starts over, so a line ending in several loses them
  // all; each pass shortens the text, which ends the loop.
  for (std::size_t at; (at = help.find(" \n")) != std::string::npos;) {
    help.erase(at, 1);  // the pane shows no trailing blanks
  }
  expected += help + "$";
  EXPECT_EQ(session_->screen_text(), expected);
}

TEST_F(SpineInTmux, CtrlCRestoresTheTerminal) {
  dir_.write(
      "note.gif",
      GifBytes::header().comment("waiting here").image().trailer().str());
  // The blanks around the word keep "-icanon" from matching. Without this starting state the check
  // after Ctrl-C would prove nothing.
  ASSERT_NE(session_->terminal_modes().find(" icanon "), std::string::npos);

  session_->type("./picnote /d note.gif");
  session_->keys("Enter");
  ASSERT_TRUE(session_->wait_for("Press a key>"));
  std::string during = session_->terminal_modes();
  EXPECT_NE(during.find(" -icanon "), std::string::npos) << during;
  EXPECT_NE(during.find(" -echo "), std::string::npos) << during;

  session_->keys("C-c");
  session_->type("echo after-$?");
  session_->keys("Enter");
  // 130 is 128 plus SIGINT's 2. The typed line shows "after-$?", so only the echo's output can
  // satisfy the wait.
  ASSERT_TRUE(session_->wait_for("after-130"));
  std::string after = session_->terminal_modes();
  EXPECT_NE(after.find(" icanon "), std::string::npos) << after;
  EXPECT_NE(after.find(" echo "), std::string::npos) << after;
}

}  // namespace
