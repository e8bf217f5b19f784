// The picnote: lines on a real terminal (tmux 80x25): where the error output
// is the screen, the screen shows the placed messages as drawn and no line
// more; the same run with its error output in a file leaves the screen as it
// was and the lines in the file; a quiet run, whose placed messages go
// nowhere, shows the lines (a cut file's line before its entry, which is
// written once its walk has ended).
#include <gtest/gtest.h>

#include <string>

#include "support/binary_in_tmux.h"
#include "support/gif_bytes.h"

namespace {

const std::string kLines =
    "picnote: b.gif: not a GIF file\n"
    "picnote: c.gif: ends before its trailer\n";

class ErrorLinesInTmux : public BinaryInTmux {
 protected:
  void SetUp() override {
    dir_.write("a.gif", GifBytes::header().image().trailer().str());
    dir_.write("b.gif", "hello, no GIF here\n");
    dir_.write("c.gif", GifBytes::header().image().str());
    BinaryInTmux::SetUp();
  }

  /// The screen after line has run on a cleared screen.
  std::string screen_after(const std::string& line) {
    run(line);
    EXPECT_TRUE(session_->wait_for("[rc=2]")) << session_->screen_text();
    return session_->screen_text();
  }
};

TEST_F(ErrorLinesInTmux, TheScreenShowsOnlyItsOwnMessages) {
  const std::string shown = screen_after("./picnote /i '*.gif'");
  // The messages of b.gif and c.gif are placed where the next file's entry
  // and the shell's line then go, as the screen is drawn.
  EXPECT_EQ(shown,
            "\n\nPICNOTE V1.0\n"
            "a.gif\n"
            "        89a - 1 X 1, 2 colors noninterlaced\n"
            "c.gif\n"
            "        89a - 1 X 1, 2 colors noninterlaced .\n"
            "[rc=2]d GIF format.\n$");
  EXPECT_EQ(screen_after("./picnote /i '*.gif' 2>err.log"), shown);
  EXPECT_EQ(dir_.read("err.log"), kLines);
}

// The plain stream on a dumb terminal: both outputs are the one screen.
TEST_F(ErrorLinesInTmux, ADumbTerminalShowsOnlyThePlainStream) {
  EXPECT_EQ(screen_after("TERM=dumb ./picnote /i '*.gif'"),
            "\n\nPICNOTE V1.0\n"
            "a.gif\n"
            "        89a - 1 X 1, 2 colors noninterlaced\n"
            "\n"
            "b.gif        is not recognized as GIF format.\n"
            "Invalid GIF format.\n"
            "c.gif\n"
            "        89a - 1 X 1, 2 colors noninterlaced\n"
            "[rc=2]\n$");
}

TEST_F(ErrorLinesInTmux, AQuietRunShowsTheLines) {
  EXPECT_EQ(screen_after("./picnote -q /i '*.gif'"),
            "a.gif\n"
            "        89a - 1 X 1, 2 colors noninterlaced\n" +
                kLines +
                "c.gif\n"
                "        89a - 1 X 1, 2 colors noninterlaced\n"
                "[rc=2]\n$");
}

// The lines of these warnings stand on lines of their own below the file's,
// and the closing message below them: /e's of the comments its text file
// leaves out (status 0), and a strip's of the byte that begins no block,
// under the screen's message (status 2).
TEST_F(ErrorLinesInTmux, WarningsStandBelowTheFilesLine) {
  dir_.write("three.gif", GifBytes::header()
                              .comment("a")
                              .image()
                              .comment("b")
                              .comment("c")
                              .trailer()
                              .str());
  const std::string stray = GifBytes::header().image().str() +
                            GifBytes::header().image().trailer().str();
  dir_.write("stray.gif", stray);
  run("./picnote /e three.gif");
  ASSERT_TRUE(session_->wait_for("[rc=0]")) << session_->screen_text();
  EXPECT_EQ(session_->screen_text(),
            "\n\nPICNOTE V1.0\n\nCreating three.TXT\n"
            "picnote: three.gif: 3 comments; three.TXT holds the last "
            "(--json lists all)\n\nDone.\n[rc=0]\n$");
  EXPECT_EQ(screen_after("./picnote /c --in-place --strip stray.gif"),
            "\n\nPICNOTE V1.0\n\nCreating stray.gif\nInvalid GIF format.\n"
            "picnote: stray.gif: unexpected byte 0x47 at offset 28; kept as it "
            "is\n\nDone.\n[rc=2]\n$");
  EXPECT_EQ(dir_.read("stray.gif"), stray);
}

}  // namespace
