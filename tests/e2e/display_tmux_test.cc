// The display command's pager in a real terminal: the built binary runs in a
// tmux pane of some size, keys are typed with send-keys and every page is
// read back with capture-pane.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/gif_bytes.h"
#include "support/numbered_lines.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

const std::string kIndent(13, ' ');

/// A prompt as it stands on the second-to-last row: from column 14, cut to
/// the pane's width.
std::string prompt_row(const std::string& prompt, int columns) {
  std::string row =
      kIndent + prompt.substr(0, static_cast<std::size_t>(columns - 13));
  while (row.back() == ' ') row.pop_back();  // as capture-pane gives it
  return row;
}

/// Empty when shown holds the lines expected, in order; else where not.
std::string difference(const std::vector<std::string>& shown,
                       const std::vector<std::string>& expected) {
  for (std::size_t i = 0; i < std::max(shown.size(), expected.size()); ++i) {
    std::string a = i < shown.size() ? shown[i] : "(none)";
    std::string b = i < expected.size() ? expected[i] : "(none)";
    if (a != b) {
      std::string told = "line " + std::to_string(i + 1);
      told += " shown as \"" + a;
      told += "\", expected \"" + b;
      told += "\"";
      return told;
    }
  }
  return "";
}

std::string more_prompt(const std::string& name) {
  return "<Comments for: " + name + " - Press a key for more...>";
}

std::string end_prompt(const std::string& name) {
  return "<End of Comments for " + name + " - Press a key>";
}

/// The pages of one comment, as the pane showed them.
struct Pages {
  std::vector<std::vector<std::string>> screens;
  /// The comment's lines as the pages showed them: each row that fills the
  /// width joined with the rows after it; blank rows left out.
  std::vector<std::string> lines;
};

/// Waits (up to five seconds) for a screen other than before whose prompt
/// row holds one of the prompts.
std::vector<std::string> next_prompt_screen(
    TmuxSession& pane, const std::vector<std::string>& before,
    const std::vector<std::string>& prompts, int rows) {
  for (int tries = 0; tries < 250; ++tries) {
    std::vector<std::string> screen = pane.screen();
    if (screen != before) {
      for (const std::string& prompt : prompts) {
        if (screen[rows - 2] == prompt) return screen;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

/// Reads the pages of the comment of name, typing `x` at each "more"
/// prompt, up to and with its end prompt, which is left waiting.
Pages read_pages(TmuxSession& pane, const std::string& name, int columns,
                 int rows) {
  const std::string more = prompt_row(more_prompt(name), columns);
  const std::string end = prompt_row(end_prompt(name), columns);
  Pages pages;
  std::vector<std::string> before;
  for (int count = 0; count < 100; ++count) {
    std::vector<std::string> screen =
        next_prompt_screen(pane, before, {more, end}, rows);
    if (screen.empty()) {
      ADD_FAILURE() << "no page " << count + 1 << " of " << name << ":\n"
                    << pane.screen_text();
      return pages;
    }
    pages.screens.push_back(screen);
    EXPECT_EQ(screen[rows - 1], "") << "the last row stays empty";
    std::string line;
    for (int row = 0; row < rows - 2; ++row) {
      line += screen[row];
      if (static_cast<int>(screen[row].size()) == columns) continue;
      if (!line.empty()) pages.lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) pages.lines.push_back(line);
    if (screen[rows - 2] == end) return pages;
    before = screen;
    pane.type("x");
  }
  ADD_FAILURE() << "no end prompt";
  return pages;
}

/// "L01 ..." to "L60 ...": short lines, or 300 characters without blanks.
std::vector<std::string> comment_lines(bool long_lines) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) {
    std::string line = label(i) + (long_lines ? ":" : " line of the comment");
    while (long_lines && line.size() < 300) {
      line += static_cast<char>('a' + (line.size() + i) % 26);
    }
    lines.push_back(line);
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines, const char* eol) {
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

struct PaneCase {
  const char* name;
  int columns;
  int rows;
  bool long_lines;  // 300 characters, LF; else short lines, CR LF
};

class PagerInTmux : public testing::TestWithParam<PaneCase> {};

TEST_P(PagerInTmux, ShowsEveryLineWholeWithThePromptOnARowOfItsOwn) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const PaneCase& c = GetParam();
  TempDir dir;
  const std::vector<std::string> lines = comment_lines(c.long_lines);
  dir.write("a.gif", GifBytes::header()
                         .comment(joined(lines, c.long_lines ? "\n" : "\r\n"))
                         .image()
                         .trailer()
                         .str());
  TmuxSession pane(dir.path(), c.columns, c.rows);
  pane.type(shell_quote(PICNOTE_BINARY) + " /d a.gif; echo EXIT=$?");
  pane.keys("Enter");

  Pages pages = read_pages(pane, "a.gif", c.columns, c.rows);
  EXPECT_EQ(difference(pages.lines, lines), "");
  // Each page but the last is full: the next line would not have fitted.
  const int text_rows = c.rows - 2;
  const int line_rows = c.long_lines ? (300 + c.columns - 1) / c.columns : 1;
  const std::size_t per_page = static_cast<std::size_t>(text_rows / line_rows);
  EXPECT_EQ(pages.screens.size(), (60 + per_page - 1) / per_page);
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.screen_text();
  EXPECT_NE(pane.screen_text().find("Done."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PagerInTmux,
                         testing::Values(PaneCase{"CrLf80x25", 80, 25, false},
                                         PaneCase{"CrLf80x24", 80, 24, false},
                                         PaneCase{"CrLf40x10", 40, 10, false},
                                         PaneCase{"CrLf200x60", 200, 60, false},
                                         PaneCase{"Long80x25", 80, 25, true},
                                         PaneCase{"Long80x24", 80, 24, true},
                                         PaneCase{"Long40x10", 40, 10, true},
                                         PaneCase{"Long200x60", 200, 60, true}),
                         [](const auto& info) { return info.param.name; });

TEST(PagerInTmux, CountsTheShownWidthOfEscapedBytesAndTabs) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  // Each line: its label, a tab (five blanks to column 9), twenty escape
  // bytes (forty columns as ^[) and 0 to 31 letters: two rows of 40
  // columns, the second never full, where its bytes would fit in one.
  std::string text;
  std::vector<std::string> shown;
  for (int i = 1; i <= 60; ++i) {
    std::string letters(static_cast<std::size_t>(i * 7 % 32), 'z');
    text += label(i) + "\t" + std::string(20, '\x1b') + letters + "\n";
    std::string escapes;
    for (int e = 0; e < 20; ++e) escapes += "^[";
    std::string row = label(i);
    row.append(5, ' ');
    row += escapes;
    row += letters;
    shown.push_back(row);
  }
  TempDir dir;
  dir.write("a.gif", GifBytes::header().comment(text).image().trailer().str());
  TmuxSession pane(dir.path(), 40, 10);
  pane.type(shell_quote(PICNOTE_BINARY) + " /d a.gif; echo EXIT=$?");
  pane.keys("Enter");
  Pages pages = read_pages(pane, "a.gif", 40, 10);
  EXPECT_EQ(difference(pages.lines, shown), "");
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.screen_text();
}

TEST(PagerInTmux, NEndsTheCommentAndTheNextFilesCommentShows) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  for (const char* name : {"a.gif", "b.gif"}) {
    dir.write(name, GifBytes::header()
                        .comment(std::string(1, name[0]) + "\n" +
                                 numbered_lines(60, "\n"))
                        .image()
                        .trailer()
                        .str());
  }
  TmuxSession pane(dir.path(), 80, 24);
  pane.type(shell_quote(PICNOTE_BINARY) + " /d '*.gif'; echo EXIT=$?");
  pane.keys("Enter");
  const std::string more_a = prompt_row(more_prompt("a.gif"), 80);
  std::vector<std::string> first = next_prompt_screen(pane, {}, {more_a}, 24);
  ASSERT_FALSE(first.empty()) << pane.screen_text();
  std::vector<std::string> expected(24, "");
  expected[0] = "a";
  for (int row = 2; row <= 22; ++row) expected[row - 1] = label(row - 1);
  expected[22] = more_a;
  EXPECT_EQ(first, expected);

  pane.type("n");
  Pages pages = read_pages(pane, "b.gif", 80, 24);
  std::vector<std::string> lines = {"b"};
  for (int i = 1; i <= 60; ++i) lines.push_back(label(i));
  EXPECT_EQ(difference(pages.lines, lines), "");
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.screen_text();
  std::string screen = pane.screen_text();
  EXPECT_NE(screen.find("Done."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Interrupted"), std::string::npos) << screen;
}

// As in more and less, one `q` ends the display of every file: the run
// closes with "Done." and status 0, and the second file's comment is never
// shown.
TEST(PagerInTmux, OneQEndsTheDisplayOfEveryFile) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  for (const char* name : {"a.gif", "b.gif"}) {
    dir.write(name, GifBytes::header()
                        .comment(std::string(1, name[0]) + "\n" +
                                 numbered_lines(60, "\n"))
                        .image()
                        .comment("second comment of " + std::string(name))
                        .trailer()
                        .str());
  }
  TmuxSession pane(dir.path(), 80, 24);
  pane.type(shell_quote(PICNOTE_BINARY) + " /d '*.gif'; echo EXIT=$?");
  pane.keys("Enter");
  const std::string more_a = prompt_row(more_prompt("a.gif"), 80);
  ASSERT_FALSE(next_prompt_screen(pane, {}, {more_a}, 24).empty())
      << pane.screen_text();
  pane.type("q");
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.screen_text();
  const std::string screen = pane.screen_text();
  EXPECT_NE(screen.find("Done."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("b.gif"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("second comment"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Interrupted"), std::string::npos) << screen;
}

TEST(PagerInTmux, EscGoesOnAndQAtTheLastFilesPromptEndsTheRunNormally) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("a.gif", GifBytes::header()
                         .comment(numbered_lines(3000, "\r\n"))
                         .image()
                         .trailer()
                         .str());
  TmuxSession pane(dir.path());
  pane.type(shell_quote(PICNOTE_BINARY) + " /d a.gif; echo EXIT=$?");
  pane.keys("Enter");
  ASSERT_TRUE(pane.wait_for(more_prompt("a.gif"))) << pane.screen_text();
  // Esc at a prompt is the pager's key, as any other: the next page.
  pane.keys("Escape");
  ASSERT_TRUE(pane.wait_for(label(24))) << pane.screen_text();
  pane.type("q");
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.screen_text();
  // The second page stays above the closing message; nothing of the third
  // was shown.
  std::string screen = pane.screen_text();
  EXPECT_NE(screen.find(label(46) + "\n\nDone.\nEXIT=0"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find(label(47)), std::string::npos) << screen;
}

}  // namespace
