// The display command's pager in a real terminal: the built binary runs in a
// tmux pane (80x25, or a smaller one), keys are typed with send-keys and the
// screen is read back with capture-pane.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gif_bytes.h"
#include "support/numbered_lines.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

/// The line end a comment's lines have: CR LF as DOS tools write them, LF as
/// Linux tools do.
class DisplayInTmux : public testing::TestWithParam<const char*> {};

TEST_P(DisplayInTmux, PagesTheCommentAndTakesTheKeysAtItsPrompts) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string text = numbered_lines(30, GetParam());
  dir.write("a.gif", GifBytes::header().comment(text).image().trailer().str());
  TmuxSession pane(dir.path());
  pane.type(shell_quote(PICNOTE_BINARY) + " /d a.gif; echo EXIT=$?");
  pane.keys("Enter");
  const std::string indent(13, ' ');
  const std::string more_prompt =
      "<Comments for: a.gif - Press a key for more...>";

  ASSERT_TRUE(pane.wait_for(more_prompt));
  std::vector<std::string> pause = pane.screen();
  std::vector<std::string> expected(25, "");
  for (int row = 1; row <= 23; ++row) expected[row - 1] = label(row);
  expected[23] = indent + more_prompt;
  EXPECT_EQ(pause, expected);

  pane.type("x");
  const std::string end_prompt = "<End of Comments for a.gif - Press a key>";
  ASSERT_TRUE(pane.wait_for(end_prompt));
  std::vector<std::string> end = pane.screen();
  // The key erased the prompt and left the cursor on row 25; the 23rd line
  // break and the seven lines after it scrolled the screen by eight rows, so
  // the erased row now stands at row 16. The end prompt is written over the
  // last line, from column 14.
  expected.assign(25, "");
  for (int row = 1; row <= 15; ++row) expected[row - 1] = label(row + 8);
  for (int row = 18; row <= 23; ++row) expected[row - 1] = label(row + 6);
  expected[23] = label(30) + std::string(10, ' ') + end_prompt;
  EXPECT_EQ(end, expected);

  // Esc at the prompt is the pager's key: the run ends normally.
  pane.keys("Escape");
  ASSERT_TRUE(pane.wait_for("EXIT="));
  std::vector<std::string> done = pane.screen();
  EXPECT_EQ(done[21], label(30));
  EXPECT_EQ(done[22], "Done.");
  EXPECT_EQ(done[23], "EXIT=0");
}

INSTANTIATE_TEST_SUITE_P(LineEnds, DisplayInTmux, testing::Values("\r\n", "\n"),
                         [](const auto& info) {
                           return info.index == 0 ? "CrLf" : "Lf";
                         });

TEST(DisplayInSmallTmux, EveryPageStaysOnTheScreenUnderItsPrompt) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("a.gif", GifBytes::header()
                         .comment(numbered_lines(40, "\n"))
                         .image()
                         .trailer()
                         .str());
  TmuxSession pane(dir.path(), 60, 15);
  pane.type(shell_quote(PICNOTE_BINARY) + " /d a.gif; echo EXIT=$?");
  pane.keys("Enter");
  const std::string prompt =
      std::string(13, ' ') + "<Comments for: a.gif - Press a key for more...>";

  // Thirteen line ends to a page: the first page, and the prompt on row 14.
  ASSERT_TRUE(pane.wait_for("more...>"));
  std::vector<std::string> expected(15, "");
  for (int row = 1; row <= 13; ++row) expected[row - 1] = label(row);
  expected[13] = prompt;
  EXPECT_EQ(pane.screen(), expected);

  // The second page: the 13th line end and twelve lines after it, L14 to
  // L26, all on the screen; the prompt stands over L25, short enough to
  // leave it readable.
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("L26"));
  ASSERT_TRUE(pane.wait_for("more...>"));
  expected.assign(15, "");
  for (int row = 3; row <= 15; ++row) expected[row - 1] = label(row + 11);
  expected[13] = label(25) + prompt.substr(3);
  EXPECT_EQ(pane.screen(), expected);

  // The third page, L27 to L39, under the last two lines of the second: the
  // blanks over the prompt stopped at the row's end and did not wipe L26.
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("L39"));
  ASSERT_TRUE(pane.wait_for("more...>"));
  expected.assign(15, "");
  for (int row = 1; row <= 15; ++row) expected[row - 1] = label(row + 24);
  expected[13] = label(38) + prompt.substr(3);
  EXPECT_EQ(pane.screen(), expected);

  pane.type("x");
  const std::string end_prompt = "<End of Comments for a.gif - Press a key>";
  ASSERT_TRUE(pane.wait_for(end_prompt));
  std::vector<std::string> end = pane.screen();
  // The last line's own line end has moved it up to row 14, under the prompt.
  EXPECT_EQ(end[12], label(39));
  EXPECT_EQ(end[13], label(40) + std::string(10, ' ') + end_prompt);
  EXPECT_EQ(end[14], "");
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("EXIT="));
  std::vector<std::string> done = pane.screen();
  EXPECT_EQ(done[11], label(40));
  EXPECT_EQ(done[12], "Done.");
  EXPECT_EQ(done[13], "EXIT=0");
}

TEST(LongCommentInTmux, ShowsItToItsLastLine) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  // 60 lines of 79 characters: 4860 bytes, the last line far past 4000.
  std::string text;
  for (int i = 1; i <= 60; ++i) {
    text +=
        label(i) + std::string(76, static_cast<char>('a' + i % 26)) + "\r\n";
  }
  text += "the end";
  dir.write("a.gif", GifBytes::header().comment(text).image().trailer().str());
  TmuxSession pane(dir.path());
  pane.type(shell_quote(PICNOTE_BINARY) + " /d a.gif; echo EXIT=$?");
  pane.keys("Enter");
  const std::string more_prompt =
      "<Comments for: a.gif - Press a key for more...>";
  for (int pause = 0; pause < 2; ++pause) {
    ASSERT_TRUE(pane.wait_for(more_prompt)) << pause;
    pane.type("x");
  }
  const std::string end_prompt = "<End of Comments for a.gif - Press a key>";
  ASSERT_TRUE(pane.wait_for(end_prompt));
  std::vector<std::string> end = pane.screen();
  // The text's last bytes stand on row 25, below the 60th line, over which
  // the end prompt is written from column 14.
  const std::string line60 = label(60) + std::string(76, 'a' + 60 % 26);
  EXPECT_EQ(end[24], "the end");
  EXPECT_EQ(end[23], line60.substr(0, 13) + end_prompt + line60.substr(54));
  EXPECT_EQ(end[22], label(59) + std::string(76, 'a' + 59 % 26));
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("EXIT=0"));
}

}  // namespace
