/*
 * Checks where text is paused for a full page and how CR, LF and CR LF come out once written. A
 * helper plays the caller's part: it hands over pieces, marks each early return of take as a
 * pause, and calls finish after the last piece. The cases run whole and cut up, so state kept
 * between calls is tested too.
 */
#include "comments/pager_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// What the pager writes for text handed over in the given pieces, with "|"
/// where it pauses.
std::string paged(const std::vector<std::string>& pieces, int page_lines) {
  PagerLines lines;
  std::string out;
  for (const std::string& piece : pieces) {
    std::string_view rest = piece;
    for (;;) {
      // A short count means the page is full, so the loop offers the untaken rest again; an empty
      // piece gives 0 of 0 and ends at once.
      std::size_t taken = lines.take(rest, page_lines, out);
      if (taken == rest.size()) break;
      out += '|';
      rest.remove_prefix(taken);
    }
  }
  lines.finish(out);
  return out;
}

struct LinesCase {
  const char* name;
  std::string text;
  int page_lines;
  std::string written;
};

class PagerLinesTest : public testing::TestWithParam<LinesCase> {};

// The line end held back at a pause does not count on the new page: with two lines a page,
// "a\nb\nc\nd" pauses before the second LF, and the third is then the first to count.
TEST_P(PagerLinesTest, PausesBeforeTheLineEndThatFillsThePage) {
  const LinesCase& c = GetParam();
  EXPECT_EQ(paged({c.text}, c.page_lines), c.written);
}

TEST_P(PagerLinesTest, PiecesSplitAnywhereGiveTheSameResult) {
  const LinesCase& c = GetParam();
  for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
    EXPECT_EQ(paged({c.text.substr(0, cut), c.text.substr(cut)}, c.page_lines),
              c.written)
        << "cut at " << cut;
  }
  std::vector<std::string> bytes;
  for (char b : c.text) bytes.emplace_back(1, b);
  EXPECT_EQ(paged(bytes, c.page_lines), c.written) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PagerLinesTest,
    testing::Values(
        LinesCase{"CrLfCountsOnce", "a\r\nb\r\nc\r\nd", 2,
                  "a\r\nb|\r\nc\r\nd"},
        LinesCase{"LfAlone", "a\nb\nc\nd", 2, "a\nb|\nc\nd"},
        LinesCase{"LoneCrGetsALineFeed", "a\rb\rc\rd", 2,
                  "a\r\nb|\r\nc\r\nd"},
        LinesCase{"LfCrIsTwo", "a\n\rb\n\rc", 2, "a\n|\r\nb\n|\r\nc"},
        LinesCase{"Mixed", "a\r\nb\nc\rd\r\ne", 3, "a\r\nb\nc|\r\nd\r\ne"},
        LinesCase{"TrailingLoneCrEndsItsLine", "a\rb\r", 5, "a\r\nb\r\n"},
        LinesCase{"BlankLines", "\r\n\r\n\n\n\r\r", 2,
                  "\r\n|\r\n\n|\n\r\n|\r\n"},
        LinesCase{"PageOfOneLine", "a\nb\r\nc", 1, "a|\nb|\r\nc"},
        LinesCase{"OtherBytesPassUnchanged",
                  std::string("\t\x1b\x1a\xff\0z", 6), 1,
                  std::string("\t\x1b\x1a\xff\0z", 6)},
        LinesCase{"Empty", "", 1, ""}),
    [](const auto& info) { return info.param.name; });

TEST(PagerLines, APageSizeChangedMidPageTakesEffectAtOnce) {
  PagerLines lines;
  std::string out;
  std::string_view text = "a\nb\nc\nd\n";
  EXPECT_EQ(lines.take(text, 10, out), text.size());
  // Four lines are already on the page; a page of two is over at the next.
  EXPECT_EQ(lines.take("e\nf", 2, out), 1u);
  // The LF that ends the page is neither taken nor written.
  EXPECT_EQ(out, "a\nb\nc\nd\ne");
}

}  // namespace
