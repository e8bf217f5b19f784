// Quiet runs in a real terminal (tmux 80x25): only the results are shown,
// nothing is placed over the shell's lines, and /d writes the comment
// without the pager, so that nothing waits for a key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "support/gif_bytes.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

class QuietInTmux : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(symlink(PICNOTE_BINARY, dir_.at("picnote").c_str()), 0);
    dir_.write("a.gif", GifBytes::header("89a", 16, 8)
                            .comment("old words\r\nsecond line")
                            .image()
                            .trailer()
                            .str());
    dir_.write("b.gif", GifBytes::header().image().trailer().str());
    session_ = std::make_unique<TmuxSession>(dir_.path());
  }

  void run(const std::string& line) {
    session_->type("clear; " + line + "; echo \"[rc=$?]\"");
    session_->keys("Enter");
  }

  TempDir dir_;
  std::unique_ptr<TmuxSession> session_;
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
