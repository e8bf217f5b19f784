/*
 * Exercises the text search from two sides: whole command runs over GIFs on a memory disk, judged
 * by transcript and exit status, and direct calls that feed a text in pieces. The command runs
 * build a GIF, write it, run and look for found lines and totals. The direct calls hold every
 * two-piece cut of a text to one fixed answer, so decoding, folding and matching state must
 * survive between pieces.
 */
#include "comments/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/charset.h"
#include "support/gif_bytes.h"
#include "support/memory_disk.h"
#include "support/scan_run.h"

namespace {

// Puts an image after each comment, so the texts stay separate comments; an empty list gives just
// a header and a trailer.
std::string gif_with_comments(std::initializer_list<std::string> texts,
                              std::string_view version = "89a") {
  GifBytes gif = GifBytes::header(version);
  for (const std::string& text : texts) gif.comment(text).image();
  return gif.trailer().str();
}

struct FindCase {
  const char* name;
  std::string gif;
  std::string search;
  // Found lines expected, one for each matching comment; the file itself counts at most once.
  int found_lines;
};

class FindTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTest, FoldsTheTextAndCountsTheFileOnce) {
  const FindCase& c = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  std::string gif = dir.write("a.gif", c.gif);
  ScreenConsole screen;
  // Found or not is the exit status too, as with grep.
  EXPECT_EQ(run_picnote({"/f", gif, c.search}, screen, disk),
            c.found_lines > 0 ? 0 : 1);
  const std::string& out = screen.transcript();
  EXPECT_EQ(count_of(out, " \nFound in : " + gif), c.found_lines) << out;
  const int counted = c.found_lines > 0 ? 1 : 0;
  EXPECT_NE(
      out.find(" \n\nFound in " + std::to_string(counted) + " of 1 files.\n"),
      std::string::npos)
      << out;
}

// Text and search string fold alike, so "one \r\n\n  \r two" becomes two words joined by one
// blank. A search of one blank folds to nothing, which counts as found before any byte arrives. A
// lone 0xe9 is not valid UTF-8, so a search string holding it is read by the comments' charset and
// meets the same character there.
INSTANTIATE_TEST_SUITE_P(
    Comments, FindTest,
    testing::Values(
        FindCase{"CrLfBetweenWords", gif_with_comments({"Hello\r\nWorld"}),
                 "hello world", 1},
        FindCase{"RunOfBreaksAndBlanks",
                 gif_with_comments({"one \r\n\n  \r two"}), "ONE TWO", 1},
        FindCase{"TabIsNotFolded", gif_with_comments({"Hello\tWorld"}),
                 "HELLO WORLD", 0},
        FindCase{"TabMatchesATab", gif_with_comments({"Hello\tWorld"}),
                 "hello\tworld", 1},
        FindCase{"LeadingAndTrailingBlanksDropped",
                 gif_with_comments({"  \r\n edge words \r\n  "}), "EDGE WORDS",
                 1},
        FindCase{"LeadingBlankOfTheSearchFoldsAway",
                 gif_with_comments({"  \r\n edge words"}), " EDGE", 1},
        FindCase{"TrailingBlankOfTheSearchFoldsAway",
                 gif_with_comments({"last words"}), "words ", 1},
        FindCase{"RunOfBlanksInTheSearch", gif_with_comments({"line\r\ntwo"}),
                 "line  two", 1},
        FindCase{"LineBreakInTheSearch", gif_with_comments({"line two"}),
                 "line\r\n two", 1},
        FindCase{"FoldedSearchStillNeedsItsWords",
                 gif_with_comments({"line\r\nthree"}), "line  two", 0},
        FindCase{"BlankSearchFoldsToEmpty", gif_with_comments({" \r\n \n "}),
                 " ", 1},
        FindCase{"ZeroByteIsNoSeparator",
                 gif_with_comments({std::string("ab\0cd", 5)}), "abcd", 0},
        FindCase{"SmallLetters", gif_with_comments({"a Mixed case"}),
                 "MIXED CASE", 1},
        FindCase{"HighBytesMatchThemselves", gif_with_comments({"caf\xe9"}),
                 "caf\xe9", 1},
        FindCase{"HighBytesAreNotFolded", gif_with_comments({"caf\xe9"}),
                 "CAF\xc9", 0},
        FindCase{"TwoMatchingComments",
                 gif_with_comments({"a needle", "another needle"}), "NEEDLE",
                 2},
        FindCase{"OnlyTheSecondMatches", gif_with_comments({"hay", "a needle"}),
                 "NEEDLE", 1},
        FindCase{"Gif87aSearchedAlike", gif_with_comments({"a needle"}, "87a"),
                 "NEEDLE", 1}),
    [](const auto& info) { return info.param.name; });

/// Runs the find command on a GIF whose one comment is text; true when the
/// file was found.
bool finds(const std::string& text, const std::string& search) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  std::string path = dir.write("a.gif", gif_with_comments({text}));
  ScreenConsole screen;
  run_picnote({"/f", path, search}, screen, disk);
  const std::string& out = screen.transcript();
  // A comment of thousands of bytes must still make a whole GIF; otherwise a miss could come from
  // the test data and not from the search.
  EXPECT_EQ(out.find("truncated"), std::string::npos) << out;
  // An empty search prints no totals line, so this helper needs a search string that is not empty.
  return out.find("Found in 1 of 1 files.") != std::string::npos;
}

TEST(Find, FindsAWordAnywhereInALongComment) {
  // The comment is read in sub-blocks of 255 bytes and stretches of up to
  // 4096: the word is put at every place around those seams, and it is cut
  // by a line break where folding must join it across them too.
  const std::string hay(9000, 'h');
  // 3825 is 15 times 255, so the inserted text begins right at the start of a sub-block; the other
  // two places are the start of the hay and close to its end.
  for (std::size_t at :
       {std::size_t{0}, std::size_t{3825}, std::size_t{8990}}) {
    EXPECT_TRUE(
        finds(hay.substr(0, at) + " needle " + hay.substr(at), "NEEDLE"))
        << at;
  }
  // These places reach both 4080, where the sixteenth full sub-block ends, and 4096; from 4089 to
  // 4095 the eight bytes of "a needle" lie across the latter.
  for (std::size_t at = 4070; at < 4100; ++at) {
    EXPECT_TRUE(
        finds(hay.substr(0, at) + "a needle" + hay.substr(at), "A NEEDLE"))
        << at;
    EXPECT_TRUE(finds(hay.substr(0, at) + "a \r\n needle" + hay.substr(at),
                      "a  needle"))
        << at;
    EXPECT_FALSE(
        finds(hay.substr(0, at) + "a needl" + hay.substr(at), "A NEEDLE"))
        << at;
  }
  // The second sub-block ends after 510 bytes, so places 505 to 509 cut the six-letter word and
  // the others leave it whole on one side.
  for (std::size_t at = 500; at < 515; ++at) {
    EXPECT_TRUE(finds(hay.substr(0, at) + "needle" + hay.substr(at), "needle"))
        << "across two sub-blocks, at " << at;
  }
}

// For "aab" in "aaab", two letters have matched when the third a arrives; the table falls back to
// one, that a makes it two again, and b completes the match.
TEST(Find, PartialMatchesFallBackWithoutLosingAStart) {
  // Each case has a false start that overlaps the real match.
  EXPECT_TRUE(finds("aaab", "aab"));
  EXPECT_TRUE(finds("abaabab", "abab"));
  // Five characters, "ab ab", have matched when a blank comes instead of c; falling back to two
  // keeps the later "ab", and the blank makes three.
  EXPECT_TRUE(finds("xx ab ab abc", "ab abc"));
  EXPECT_FALSE(finds("abaab", "abab"));
}

TEST(Find, EmptySearchStringFindsEveryComment) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("a.gif", gif_with_comments({"x", " "}));
  dir.write("b.gif", gif_with_comments({}));
  dir.write("c.gif", gif_with_comments({""}));
  ScreenConsole screen;
  run_picnote({"/f", dir.at("*.gif")}, screen, disk);
  const std::string& out = screen.transcript();
  EXPECT_EQ(count_of(out, " \nFound in : " + dir.at("a.gif")), 2);
  EXPECT_EQ(count_of(out, " \nFound in : " + dir.at("c.gif")), 1);
  // Two from a.gif and one from c.gif: an empty comment still matches, while b.gif has no comment
  // to match.
  EXPECT_EQ(count_of(out, "Found in : "), 3);
  EXPECT_EQ(out.find("Searching"), std::string::npos);
  EXPECT_EQ(out.find("files."), std::string::npos);
}

TEST(Find, ListsEachFoundFileOnItsOwnLine) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("a.gif", gif_with_comments({"red fox"}));
  dir.write("b.gif", gif_with_comments({"blue whale"}));
  dir.write("c.gif", gif_with_comments({"a RED ball", "red again"}));
  ScreenConsole screen;
  run_picnote({"/f", dir.at("*.gif"), "red"}, screen, disk);
  // Rows as the screen shows them, without their trailing blanks.
  EXPECT_EQ(screen.screen_text(),
            "\n\nPICNOTE V1.0\nSearching " + dir.at("*.gif") +
                " for RED\nFound in : " + dir.at("a.gif") + "\nFound in : " +
                dir.at("c.gif") + "\nFound in : " + dir.at("c.gif") +
                "\n\nFound in 2 of 3 files.");
  // The name has 5 characters, so 7 blanks pad it to 12; of the two blanks after them, one ends
  // this found line's format and the other begins the next one's.
  EXPECT_NE(screen.transcript().find("Found in : " + dir.at("a.gif") +
                                     std::string(7, ' ') + "  \n"),
            std::string::npos)
      << "names are padded to the directory's length + 12";
}

struct PiecesCase {
  const char* name;
  Charset charset;
  std::string text;
  std::string search;
  bool found;
};

class FoldedTextSearchPieces : public testing::TestWithParam<PiecesCase> {};

/// Fed in any two pieces (a UTF-8 sequence, a run of blanks or the match
/// cut anywhere), the search gives what the whole text gives.
TEST_P(FoldedTextSearchPieces, GivesTheAnswerOfTheWholeTextInAnyTwoPieces) {
  const PiecesCase& c = GetParam();
  MemoryDisk disk;
  ScreenConsole screen;
  BufferedRunState rs(screen, disk);
  rs.charset = c.charset;
  rs.search_text.assign(c.search);
  EXPECT_EQ(folded_text_holds(rs.search_string(), c.text), c.found);
  const std::string_view text = c.text;
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    FoldedTextSearch search(rs.search_string());
    search.feed(text.substr(0, cut));
    search.feed(text.substr(cut));
    EXPECT_EQ(search.found(), c.found) << "cut at " << cut;
    // The first call has already ended the text in the decoder and the fold; a second must repeat
    // the answer without feeding anything again.
    EXPECT_EQ(search.found(), c.found) << "asked twice, cut at " << cut;
  }
}

// In CutSequenceAtTheEndIsCp437, 0xe2 0x82 starts a three-byte sequence that stays incomplete, so
// the end of the text settles that the bytes are code page 437, where 0xe2 is the capital gamma
// that the search gives as 0xce 0x93. The match thus depends on found() flushing the decoder.
INSTANTIATE_TEST_SUITE_P(
    Texts, FoldedTextSearchPieces,
    testing::Values(PiecesCase{"Utf8AcrossBreaks", Charset::kAuto,
                               "Gr\xc3\xbc\xc3\x9f \r\n e",
                               "GR\xc3\x9c\xc3\x9f E", true},
                    PiecesCase{"Latin1Converted", Charset::kLatin1,
                               "caf\xe9  au lait", "CAF\xc3\x89 AU", true},
                    PiecesCase{"AutoTakesCp437", Charset::kAuto,
                               "caf\x82 au lait", "caf\xc3\xa9 au", true},
                    // The Latin-1 byte is code page 437 under auto: no e acute.
                    PiecesCase{"AutoIsNoLatin1", Charset::kAuto,
                               "caf\xe9 au lait", "caf\xc3\xa9 au", false},
                    PiecesCase{"CutSequenceAtTheEndIsCp437", Charset::kAuto,
                               "ab\xe2\x82", "ab\xce\x93", true},
                    PiecesCase{"NotThere", Charset::kLatin1, "caf\xe9 au lait",
                               "lait x", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
