// The standard streams in a real terminal (tmux 80x25): the filter's
// messages on the terminal while the copy goes to a file, the text of /e on
// the terminal with the messages, and the pager reading its keys from the
// terminal while the GIF comes through a pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "support/gif_bytes.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

class StreamsInTmux : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(symlink(PICNOTE_BINARY, dir_.at("picnote").c_str()), 0);
    dir_.write("a.gif",
               GifBytes::header().comment("old words").image().trailer().str());
    session_ = std::make_unique<TmuxSession>(dir_.path());
  }

  void run(const std::string& line) {
    session_->type("clear; " + line + "; echo \"[rc=$?]\"");
    session_->keys("Enter");
  }

  TempDir dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(StreamsInTmux, FilterShowsItsMessagesAndWritesOnlyTheCopy) {
  run("./picnote /c - - --comment 'new words' <a.gif >out.gif");
  ASSERT_TRUE(session_->wait_for("[rc=0]")) << session_->screen_text();
  EXPECT_EQ(session_->screen_text(),
            "\n\nPICNOTE V1.0\n\nCreating (stdout)\nDone.\n[rc=0]\n$");
  EXPECT_EQ(dir_.read("out.gif"),
            GifBytes::header().comment("new words").image().trailer().str());
}

TEST_F(StreamsInTmux, ExtractedTextAndMessagesShareTheTerminal) {
  run("./picnote /e a.gif -");
  ASSERT_TRUE(session_->wait_for("[rc=0]")) << session_->screen_text();
  // The text comes whole and is not written over by the messages.
  EXPECT_EQ(session_->screen_text(),
            "old words\n\nPICNOTE V1.0\n\nCreating (stdout)\nDone.\n[rc=0]\n$");
}

TEST_F(StreamsInTmux, PagerTakesKeysFromTheTerminalWhileTheGifComesThroughAPipe) {
  run("cat a.gif | ./picnote /d -");
  ASSERT_TRUE(session_->wait_for("<End of Comments for (stdin) - Press a key>"))
      << session_->screen_text();
  EXPECT_EQ(session_->screen()[0], "old words");
  session_->type("x");
  ASSERT_TRUE(session_->wait_for("[rc=0]")) << session_->screen_text();
  EXPECT_NE(session_->screen_text().find("Done."), std::string::npos);
}

}  // namespace
