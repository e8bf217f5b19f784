// /d in a real terminal (a tmux pane) shows a Latin-1 comment converted by
// --charset: as Latin-1 when asked, as code page 437 under auto.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/gif_bytes.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

struct PaneCase {
  const char* name;
  const char* option;
  std::string first_row;
};

class CharsetInTmux : public testing::TestWithParam<PaneCase> {};

TEST_P(CharsetInTmux, ShowsTheLatin1CommentConverted) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const PaneCase& c = GetParam();
  // The tmux server takes the locale it shows characters by from here.
  setenv("LC_ALL", "C.UTF-8", 1);
  TempDir dir;
  dir.write(
      "a.gif",
      GifBytes::header().comment("Caf\xe9\r\nend").image().trailer().str());
  TmuxSession pane(dir.path(), 80, 25);
  pane.type(shell_quote(PICNOTE_BINARY) + " /d a.gif " + c.option +
            "; echo EXIT=$?");
  pane.keys("Enter");
  ASSERT_TRUE(pane.wait_for("<End of Comments for a.gif - Press a key>"))
      << pane.screen_text();
  const std::vector<std::string> rows = pane.screen();
  EXPECT_EQ(rows[0], c.first_row) << pane.screen_text();
  EXPECT_EQ(rows[1], "end") << pane.screen_text();
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.screen_text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetInTmux,
    testing::Values(PaneCase{"Latin1", "--charset=latin1", "Caf\xc3\xa9"},
                    // 0xE9 is the capital theta in code page 437.
                    PaneCase{"AutoAsCp437", "", "Caf\xce\x98"},
                    PaneCase{"Utf8ShowsTheByte", "--charset utf-8",
                             "Caf\\xe9"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
