#include "comments/terminal_pager.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/screen_console.h"
#include "support/gif_bytes.h"
#include "support/in_process_run.h"
#include "support/memory_disk.h"
#include "support/numbered_lines.h"

namespace {

const std::string kIndent(13, ' ');

/// The emulated 80x25 screen with the pager of a real terminal: it keeps
/// the screen at each prompt and answers with scripted keys, Enter when
/// none are left.
class FittingScreen : public ScreenConsole {
 public:
  bool fits_pages_to_screen() const override { return true; }
  int prompt_key() override {
    // The rows are copied before a key is returned, for the pager then clears the screen or blanks
    // the prompt. line counts from 1, so at_prompts[p][r] holds row r + 1.
    std::vector<std::string> rows;
    for (int y = 1; y <= kRows; ++y) rows.push_back(line(y));
    at_prompts.push_back(rows);
    // 13 is neither q nor kContinued, so once the script has run out each page gives way to the
    // next.
    if (script.empty()) return 13;
    int key = script.front();
    script.pop_front();
    return key;
  }
  std::deque<int> script;
  std::vector<std::vector<std::string>> at_prompts;
};

std::string gif_with_comment(const std::string& text) {
  return GifBytes::header().comment(text).image().trailer().str();
}

/// Runs /d on the files, each holding its comment.
int display(FittingScreen& screen, const std::vector<std::string>& comments) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  for (std::size_t i = 0; i < comments.size(); ++i) {
    dir.write(std::string(1, static_cast<char>('a' + i)) + ".gif",
              gif_with_comment(comments[i]));
  }
  return run_picnote({"/d", dir.at("*.gif")}, screen, disk);
}

/// A screen of lines first to last on rows 1 on, the prompt on row 24.
std::vector<std::string> page(int first, int last, const std::string& prompt) {
  std::vector<std::string> rows(25, "");
  for (int i = first; i <= last; ++i) rows[i - first] = label(i);
  rows[23] = kIndent + prompt;
  return rows;
}

const std::string kMoreA = "<Comments for: a.gif - Press a key for more...>";
const std::string kEndA = "<End of Comments for a.gif - Press a key>";

TEST(ScreenPager, ShowsEveryPageFromTheTopWithThePromptBelowTheText) {
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    FittingScreen screen;
    EXPECT_EQ(display(screen, {numbered_lines(60, eol)}), 0);
    ASSERT_EQ(screen.at_prompts.size(), 3u) << eol;
    EXPECT_EQ(screen.at_prompts[0], page(1, 23, kMoreA));
    EXPECT_EQ(screen.at_prompts[1], page(24, 46, kMoreA));
    EXPECT_EQ(screen.at_prompts[2], page(47, 60, kEndA));
    // The end prompt is blanked, and the closing message follows below.
    EXPECT_EQ(screen.line(23), "");
    EXPECT_EQ(screen.line(24), "Done.");
  }
}

TEST(ScreenPager, CountsTheRowsOfWrappedLinesAsTheyAreShown) {
  // Thirty escape bytes are sixty columns in their shown form, ^[: with
  // forty more bytes a line takes two rows, so 11 lines make a page.
  std::string line = std::string(30, '\x1b') + std::string(40, 'x');
  std::string text;
  for (int i = 0; i < 12; ++i) text += line + "\n";
  FittingScreen screen;
  display(screen, {text});
  ASSERT_EQ(screen.at_prompts.size(), 2u);
  const std::string first_row =
      "^[^[^[^[^[^[^[^[^[^[^[^[^[^[^[^[^[^[^[^[^[^["
      "^[^[^[^[^[^[^[^[" +
      std::string(20, 'x');
  // A line is 60 + 40 = 100 columns, a row of 80 and a row of 20. Eleven lines fill 22 of the 23
  // text rows, and the twelfth, needing two, goes whole to the next page.
  EXPECT_EQ(screen.at_prompts[0][20], first_row);
  EXPECT_EQ(screen.at_prompts[0][21], std::string(20, 'x'));
  EXPECT_EQ(screen.at_prompts[0][22], "");
  EXPECT_EQ(screen.at_prompts[0][23], kIndent + kMoreA);
  EXPECT_EQ(screen.at_prompts[1][0], first_row);
  EXPECT_EQ(screen.at_prompts[1][2], "");
}

// As in more and less: `q` ends the display of every file, at a page's
// prompt or at the end prompt, and the run closes as after its last file.
TEST(ScreenPager, QEndsTheDisplayOfEveryFile) {
  for (int quit : {int{'q'}, int{'Q'}}) {
    for (bool at_end : {false, true}) {
      FittingScreen screen;
      screen.script = {quit};
      const std::string first = at_end ? "short" : numbered_lines(60, "\n");
      EXPECT_EQ(display(screen, {first, "second", "third"}), 0);
      ASSERT_EQ(screen.at_prompts.size(), 1u) << at_end;
      if (!at_end) {
        EXPECT_EQ(screen.at_prompts[0], page(1, 23, kMoreA));
      }
      EXPECT_EQ(screen.transcript().find(label(24)), std::string::npos);
      EXPECT_EQ(screen.transcript().find("second"), std::string::npos);
      EXPECT_EQ(screen.transcript().find("Interrupted"), std::string::npos);
      EXPECT_EQ(screen.line(23), "");
      EXPECT_EQ(screen.line(24), "Done.");
    }
  }
}

// `n` ends this file's comments, the later ones in the same file too, and
// the display goes on with the next file's.
TEST(ScreenPager, NGoesOnWithTheNextFilesComment) {
  for (int next : {int{'n'}, int{'N'}}) {
    MemoryDisk disk;
    MemoryDir dir(disk);
    dir.write("a.gif", GifBytes::header()
                           .comment(numbered_lines(60, "\n"))
                           .image()
                           .comment("later in a")
                           .trailer()
                           .str());
    dir.write("b.gif", gif_with_comment("second"));
    FittingScreen screen;
    screen.script = {next};
    EXPECT_EQ(run_picnote({"/d", dir.at("*.gif")}, screen, disk), 0);
    ASSERT_EQ(screen.at_prompts.size(), 2u);
    EXPECT_EQ(screen.at_prompts[0], page(1, 23, kMoreA));
    std::vector<std::string> second(25, "");
    second[0] = "second";
    second[23] = kIndent + "<End of Comments for b.gif - Press a key>";
    EXPECT_EQ(screen.at_prompts[1], second);
    EXPECT_EQ(screen.transcript().find(label(24)), std::string::npos);
    EXPECT_EQ(screen.transcript().find("later in a"), std::string::npos);
    EXPECT_EQ(screen.line(24), "Done.");
  }
}

TEST(ScreenPager, EscAndOtherKeysGoOnToTheNextPage) {
  FittingScreen screen;
  // Esc and a key without a character pass the first two pages, x the end prompt; Enter then
  // answers for the second file, 3 + 1 prompts.
  screen.script = {27, 0, 'x'};
  EXPECT_EQ(display(screen, {numbered_lines(60, "\n"), "second"}), 0);
  ASSERT_EQ(screen.at_prompts.size(), 4u);
  EXPECT_EQ(screen.at_prompts[1], page(24, 46, kMoreA));
  EXPECT_EQ(screen.at_prompts[2], page(47, 60, kEndA));
  EXPECT_EQ(screen.at_prompts[3][0], "second");
  EXPECT_EQ(screen.transcript().find("Interrupted"), std::string::npos);
}

TEST(ScreenPager, DrawsThePageAgainAfterAStopAndContinue) {
  FittingScreen screen;
  // x leaves page one; page two is drawn, then drawn again for each kContinued, until the last x:
  // 1 + 3 + 1 = 5 prompts with the end page.
  screen.script = {'x', Console::kContinued, Console::kContinued, 'x'};
  display(screen, {numbered_lines(60, "\r\n")});
  ASSERT_EQ(screen.at_prompts.size(), 5u);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(screen.at_prompts[i], page(24, 46, kMoreA)) << i;
  }
  EXPECT_EQ(screen.at_prompts[4], page(47, 60, kEndA));
}

TEST(ScreenPager, CutsThePromptToTheScreenWidth) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  std::string name = std::string(70, 'n');
  dir.write(name + ".gif", gif_with_comment("text"));
  FittingScreen screen;
  run_picnote({"/d", dir.at(name + ".gif")}, screen, disk);
  ASSERT_EQ(screen.at_prompts.size(), 1u);
  // Columns 14 to 80 give the prompt 67 columns: 21 for its opening words and 46 for the first of
  // the seventy n's.
  EXPECT_EQ(screen.at_prompts[0][23],
            kIndent + ("<End of Comments for " + name).substr(0, 67));
  EXPECT_EQ(screen.at_prompts[0][24], "") << "the prompt did not wrap";
  EXPECT_EQ(screen.line(24), "Done.");
}

}  // namespace
