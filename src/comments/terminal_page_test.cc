/*
 * Checks how text is laid out in rows and columns and split into screen pages. A helper drives a
 * page as a pager would: it adds a piece, and whenever bytes are left it keeps what is shown,
 * starts the next page and offers the rest. The cases run whole and in two pieces; separate tests
 * change the screen size between pages and check the width of single characters.
 */
#include "comments/terminal_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// The pages the text fills on a screen of rows text rows and columns
/// columns, each page's shown text, joined with "|".
std::string pages(const std::vector<std::string>& pieces, int rows,
                  int columns) {
  TerminalPage page(rows, columns);
  std::string out;
  for (const std::string& piece : pieces) {
    std::string_view rest = piece;
    for (;;) {
      std::size_t taken = page.add(rest);
      if (taken == rest.size()) break;
      // Taking no bytes is valid while a carried line fills the page, so only a page that also
      // shows nothing counts as stuck; returning then keeps the loop from running forever.
      EXPECT_GT(taken + page.shown().size(), 0u) << "a page took nothing";
      if (taken + page.shown().size() == 0) return out;
      out += page.shown() + "|";
      rest.remove_prefix(taken);
      // start_next clears the shown text, so it comes after the page has been copied to out.
      page.start_next(rows, columns);
    }
  }
  return out + page.shown();
}

struct PageCase {
  const char* name;
  std::string text;
  int rows;
  int columns;
  std::string pages;
};

class TerminalPageTest : public testing::TestWithParam<PageCase> {};

TEST_P(TerminalPageTest, FillsEachPageWithTheRowsTheTerminalShows) {
  const PageCase& c = GetParam();
  EXPECT_EQ(pages({c.text}, c.rows, c.columns), c.pages);
}

TEST_P(TerminalPageTest, PiecesSplitBetweenCharactersGiveTheSamePages) {
  const PageCase& c = GetParam();
  for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
    // The pager hands over whole characters only (SafeText holds a split
    // UTF-8 sequence back).
    if (cut < c.text.size() && (c.text[cut] & 0xC0) == 0x80) continue;
    EXPECT_EQ(
        pages({c.text.substr(0, cut), c.text.substr(cut)}, c.rows, c.columns),
        c.pages)
        << "cut at " << cut;
  }
}

// In WrappedLineMovesToTheNextPage, "cdef" fills row two and g has no room. That line began below
// row one, so its four characters and the CR LF before them leave the page, which shows just "ab";
// the next page lays out "cdef" and then "gh" below it. In TabStopsAtTheRowEnd the tab would take
// 7 columns, but one is left, so it becomes one blank.
INSTANTIATE_TEST_SUITE_P(
    Texts, TerminalPageTest,
    testing::Values(
        PageCase{"LfLines", "a\nb\nc\nd\ne", 2, 10, "a\r\nb|c\r\nd|e"},
        PageCase{"CrLfCountsOnce", "a\r\nb\r\nc", 2, 10, "a\r\nb|c"},
        PageCase{"LoneCrEndsALine", "a\rb\rc", 2, 10, "a\r\nb|c"},
        PageCase{"LfCrIsTwoLineEnds", "a\n\rb", 2, 10, "a\r\n|b"},
        PageCase{"CrLfAcrossThePageEndIsOne", "a\r\nb\r\nc\r\nd", 1, 10,
                 "a|b|c|d"},
        // A page whose last row is closed by the text's last line end is the
        // last page: no pause for an empty one.
        PageCase{"LastLineEndFillsNoNewPage", "a\nb\n", 2, 10, "a\r\nb"},
        PageCase{"BlankLinesTakeRows", "\n\n\n", 2, 10, "\r\n|\r\n"},
        PageCase{"WrappedLineTakesItsRows", "abcdefghij\nk", 3, 4,
                 "abcdefghij|k"},
        PageCase{"WrappedLineMovesToTheNextPage", "ab\ncdefgh\ni", 2, 4,
                 "ab|cdefgh|i"},
        PageCase{"MovedLineKeepsItsTabAndIsCutWhenLongerThanAPage",
                 "a\nb\tcdefghijk", 2, 8, "a|b       cdefghij|k"},
        PageCase{"LineOfTheFullWidthTakesOneRow", "abcd\nefgh\nij", 2, 4,
                 "abcd\r\nefgh|ij"},
        PageCase{"LineLongerThanAPageGoesOnOverPages", "abcdefgh\nx", 2, 3,
                 "abcdef|gh\r\nx"},
        PageCase{"TabBecomesBlanksToTheNextStop", "a\tb\n\tc", 5, 20,
                 "a       b\r\n        c"},
        PageCase{"TabStopsAtTheRowEnd", "abcdefghi\tj", 1, 10, "abcdefghi |j"},
        PageCase{"TabAfterAFullRowStartsTheNextRow", "abcd\tx", 2, 4,
                 "abcd    |x"},
        PageCase{"WideCharactersTakeTwoColumns",
                 "ab\xe4\xb8\x96\xe7\x95\x8c"
                 "c",
                 1, 5,
                 "ab\xe4\xb8\x96|\xe7\x95\x8c"
                 "c"},
        PageCase{"WideCharacterInTheLastColumnMovesOn", "abcd\xe4\xb8\x96", 2,
                 5, "abcd\xe4\xb8\x96"},
        PageCase{"NarrowUtf8TakesOneColumn", "\xc3\xa9\xc3\xa9\xc3\xa9", 1, 3,
                 "\xc3\xa9\xc3\xa9\xc3\xa9"},
        PageCase{"EscapedControlBytesCountAsShown", "^[[2J^[[2J", 1, 5,
                 "^[[2J|^[[2J"},
        PageCase{"Empty", "", 3, 10, ""}),
    [](const auto& info) { return info.param.name; });

TEST(TerminalPage, ANewPageTakesTheScreenSizeItIsGiven) {
  TerminalPage page(1, 3);
  std::string_view text = "abcdef";
  EXPECT_EQ(page.add(text), 3u);
  EXPECT_EQ(page.shown(), "abc");
  page.start_next(2, 2);
  // The line began on the first row, so it was cut and not carried. Here "de" fills row one and f
  // wraps, with no line end written for the wrap.
  EXPECT_EQ(page.add(text.substr(3)), 3u);
  EXPECT_EQ(page.shown(), "def");
}

TEST(TerminalPage, ALineMovedToASmallerScreenIsCutThere) {
  TerminalPage page(2, 4);
  std::string_view text = "ab\ncdefgh";
  EXPECT_EQ(page.add(text), 7u);
  EXPECT_EQ(page.shown(), "ab");
  page.start_next(1, 2);
  // The carried "cdef" is laid out before the new text and fills this page with "cd"; none of the
  // text passed in is taken, and "ef" stays carried.
  EXPECT_EQ(page.add(text.substr(7)), 0u);
  EXPECT_EQ(page.shown(), "cd");
  page.start_next(1, 2);
  // Now "ef" fits and nothing is carried any more, but g finds the row full, so the count is 0
  // once again.
  EXPECT_EQ(page.add(text.substr(7)), 0u);
  EXPECT_EQ(page.shown(), "ef");
  page.start_next(1, 2);
  EXPECT_EQ(page.add(text.substr(7)), 2u);
  EXPECT_EQ(page.shown(), "gh");
}

struct WidthCase {
  const char* utf8;
  int columns;
};

TEST(CharacterColumns, WideBlocksTakeTwoAndOthersOne) {
  // Several cases sit at the edges of the wide ranges: U+1100 is the first wide character in the
  // table, full-width A lies inside the range that ends at U+FF60, and U+FF61 comes right after it
  // and is narrow.
  const WidthCase cases[] = {
      {"a", 1},
      {"\xc3\xa9", 1},          // e acute
      {"\xd0\x96", 1},          // Cyrillic Zhe
      {"\xe2\x80\x94", 1},      // em dash
      {"\xe2\x94\x80", 1},      // box drawing
      {"\xe1\x84\x80", 2},      // Hangul Jamo, first of its block
      {"\xe4\xb8\x96", 2},      // CJK
      {"\xea\xb0\x80", 2},      // Hangul syllable
      {"\xef\xbc\xa1", 2},      // full-width A
      {"\xef\xbd\xa1", 1},      // half-width ideographic full stop
      {"\xf0\x9f\x98\x80", 2},  // emoji
      {"\xf0\xa0\x80\x80", 2},  // CJK extension B
      {"\xf0\x9d\x90\x80", 1},  // mathematical bold A
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(character_columns(c.utf8), c.columns) << c.utf8;
  }
}

}  // namespace
