// The standard streams in a real terminal (tmux 80x25): the filter's
// messages on the terminal while the copy goes to a file, the text of /e on
// the terminal with the messages, and the pager reading its keys from the
// terminal while the GIF comes through a pipe.
#include <gtest/gtest.h>

#include <string>

#include "support/binary_in_tmux.h"
#include "support/gif_bytes.h"

namespace {

class StreamsInTmux : public BinaryInTmux {
 protected:
  void SetUp() override {
    dir_.write("a.gif",
               GifBytes::header().comment("old words").image().trailer().str());
    BinaryInTmux::SetUp();
  }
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
