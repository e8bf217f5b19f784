// --progress in a real terminal (tmux 80x25): during a copy that takes a
// while (its source comes through a pipe that pauses) the progress line
// stands right of the spinner on the "Creating" row, and at the end it is
// gone: the final screen is the one a run without --progress leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/binary_in_tmux.h"
#include "support/gif_bytes.h"

namespace {

class ProgressInTmux : public BinaryInTmux {
 protected:
  void SetUp() override {
    // One image whose data comes in three pieces, cut inside its chain.
    gif_ = GifBytes::header().image(0, std::string(60000, 'x')).trailer().str();
    dir_.write("p1", gif_.substr(0, 20000));
    dir_.write("p2", gif_.substr(20000, 20000));
    dir_.write("p3", gif_.substr(40000));
    BinaryInTmux::SetUp();
  }

  std::string gif_;
};

TEST_F(ProgressInTmux, LineStandsDuringALongCopyAndIsGoneAfter) {
  run("(cat p1; sleep 1; cat p2; sleep 3; cat p3) | "
      "./picnote /c - out.gif --progress");
  // After a second the second piece is copied: the line is drawn, and
  // stands while the pipe waits for the third.
  ASSERT_TRUE(session_->wait_for("picnote: (stdin) ", 8000))
      << session_->screen_text();
  const std::string row = session_->screen()[4];
  EXPECT_TRUE(row.starts_with("Creating out.gif")) << row;
  EXPECT_NE(row.find(" picnote: (stdin) "), std::string::npos) << row;
  EXPECT_NE(row.find(" KiB/s"), std::string::npos) << row;
  ASSERT_TRUE(session_->wait_for("[rc=0]", 10000)) << session_->screen_text();
  EXPECT_EQ(session_->screen_text(),
            "\n\nPICNOTE V1.0\n\nCreating out.gif\nDone.\n[rc=0]\n$");
  EXPECT_EQ(dir_.read("out.gif"), gif_);
}

TEST_F(ProgressInTmux, CtrlCTakesTheLineAwayToo) {
  run("(cat p1; sleep 1; cat p2; sleep 30) | ./picnote /c - out.gif "
      "--progress");
  ASSERT_TRUE(session_->wait_for("picnote: (stdin) ", 8000))
      << session_->screen_text();
  session_->keys("C-c");
  // The shell's prompt comes back below the copy's row.
  ASSERT_TRUE(session_->wait_for("\n$", 5000)) << session_->screen_text();
  for (int i = 0; i < 50 && session_->screen_text().find("picnote: (stdin)") !=
                                std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string row = session_->screen()[4];
  EXPECT_TRUE(row.starts_with("Creating out.gif")) << row;
  EXPECT_EQ(session_->screen_text().find("picnote:"), std::string::npos)
      << session_->screen_text();
  EXPECT_FALSE(dir_.exists("out.gif"));
}

}  // namespace
