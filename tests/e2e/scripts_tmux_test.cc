// Quiet runs in a real terminal (tmux 80x25): only the results are shown,
// nothing is placed over the shell's lines, and /d writes the comment
// without the pager, so that nothing waits for a key.
#include <gtest/gtest.h>

#include <string>

#include "support/binary_in_tmux.h"
#include "support/gif_bytes.h"

namespace {

class QuietInTmux : public BinaryInTmux {
 protected:
  void SetUp() override {
    dir_.write("a.gif", GifBytes::header("89a", 16, 8)
                            .comment("old words\r\nsecond line")
                            .image()
                            .trailer()
                            .str());
    dir_.write("b.gif", GifBytes::header().image().trailer().str());
    BinaryInTmux::SetUp();
  }
};

TEST_F(QuietInTmux, DisplayWritesTheCommentWithoutWaiting) {
  run("./picnote -q /d a.gif");
  ASSERT_TRUE(session_->wait_for("[rc=0]")) << session_->screen_text();
  EXPECT_EQ(session_->screen_text(), "old words\nsecond line\n[rc=0]\n$");
}

TEST_F(QuietInTmux, SearchesShowTheirResultsAndNothingElse) {
  run("./picnote -q /f '*.gif' words; ./picnote -q /f '*.gif' nowhere");
  ASSERT_TRUE(session_->wait_for("[rc=1]")) << session_->screen_text();
  EXPECT_EQ(session_->screen_text(), "a.gif\n[rc=1]\n$");
  run("./picnote -q /i '*.gif' && ./picnote -q /c --in-place b.gif "
      "--comment x");
  ASSERT_TRUE(session_->wait_for("[rc=0]")) << session_->screen_text();
  EXPECT_EQ(session_->screen_text(),
            "a.gif\n"
            "        89a - 16 X 8, 2 colors noninterlaced with Comments\n"
            "b.gif\n"
            "        89a - 1 X 1, 2 colors noninterlaced\n"
            "[rc=0]\n$");
}

}  // namespace
