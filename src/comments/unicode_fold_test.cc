/*
 * Checks that text folds to the same bytes whether it is handed over whole or in pieces. The
 * whole-text folded() gives the bytes to expect, and feed() calls closed by one finish() must
 * reproduce them wherever the cuts fall, inside a character or before a combining mark too.
 * Further tests cover bytes that are not UTF-8 and the limit on what is held back between pieces.
 */
#include "comments/unicode_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// The folded bytes of text handed over in pieces cut at the offsets.
std::string folded_in_pieces(const std::string& text,
                             std::initializer_list<std::size_t> cuts) {
  UnicodeFold fold;
  std::string out;
  const auto keep = [&](char c) { out += c; };
  std::size_t from = 0;
  // The offsets must ascend: cut - from is unsigned, and a smaller cut would wrap round and hand
  // over the rest of the text.
  for (std::size_t cut : cuts) {
    fold.feed(std::string_view(text).substr(from, cut - from), keep);
    from = cut;
  }
  fold.feed(std::string_view(text).substr(from), keep);
  // feed holds back at least the last ASCII letter, so without finish the end of the text would be
  // missing.
  fold.finish(keep);
  return out;
}

struct FoldCase {
  const char* name;
  std::string a;
  std::string b;  // folds as a does
};

class FoldsAlike : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldsAlike, InAnyCutOfPieces) {
  const FoldCase& c = GetParam();
  const std::string expected = UnicodeFold::folded(c.a);
  EXPECT_EQ(UnicodeFold::folded(c.b), expected);
  for (const std::string& text : {c.a, c.b}) {
    // Cuts count bytes. In the first SharpS text, cut 3 parts \xc3 from \xbc: the first piece
    // gives G and holds r\xc3, which the next piece completes.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      EXPECT_EQ(folded_in_pieces(text, {cut}), expected) << text << " " << cut;
    }
  }
}

// A literal ends between \x9f and e because the compiler would otherwise read the e as one more
// hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoldsAlike,
    testing::Values(
        FoldCase{"SharpS",
                 "gr\xc3\xbc\xc3\x9f"
                 "e",
                 "GR\xc3\x9cSSE"},
        // Final sigma and the accented iota of the capitals.
        FoldCase{"GreekFinalSigma",
                 "\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3",
                 "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82"},
        // e and a combining acute, against the composed letter.
        FoldCase{"CombiningAccent", "Cafe\xcc\x81", "CAF\xc3\x89"},
        FoldCase{"Ligature",
                 "\xef\xac\x81"
                 "le",
                 "FILE"},
        FoldCase{"Ascii", "Hello, World", "HELLO, world"},
        // ASCII between letters that are not, and a mark after ASCII.
        FoldCase{"MixedRuns",
                 "ab\xc3\xa9"
                 "cd e\xcc\x81 f\xc3\x9f",
                 "AB\xc3\x89"
                 "CD \xc3\x89 FSS"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnicodeFold, AsciiBecomesCapitalsAsBefore) {
  EXPECT_EQ(UnicodeFold::folded("abc xyz [\\]^_` {|}~ 019"),
            "ABC XYZ [\\]^_` {|}~ 019");
  // The pieces are "mix", "e", "d Cas" and "e". The first gives MI and holds x, which comes out
  // with the next piece.
  EXPECT_EQ(folded_in_pieces("mixed Case", {3, 4, 9}), "MIXED CASE");
}

TEST(UnicodeFold, KeepsDifferentLettersApart) {
  EXPECT_NE(UnicodeFold::folded("caf\xc3\xa9"), UnicodeFold::folded("cafe"));
  EXPECT_NE(UnicodeFold::folded("\xce\xa3"), UnicodeFold::folded("S"));
}

TEST(UnicodeFold, LeavesBytesThatAreNotUtf8AsTheyAre) {
  EXPECT_EQ(UnicodeFold::folded("a\xe9z\xff"), "A\xe9Z\xff");
  // \xe9 ends the second piece as the possible start of a three-byte sequence; only the \xc3 after
  // it shows that it stands alone.
  EXPECT_EQ(folded_in_pieces("\xc3\xa4\xe9\xc3\x84", {1, 3}),
            "\xc3\xa4\xe9\xc3\xa4");
}

TEST(UnicodeFold, FoldsALongMixedTextInPiecesAsInOne) {
  std::string text;
  for (int i = 0; text.size() < 20000; ++i) {
    text += i % 3 == 0 ? "Gr\xc3\xbc\xc3\x9f"
                         "e "
                       : "\xce\xa3\xce\x8a\xcf\x82"
                         "e\xcc\x81 x";
  }
  const std::string whole = UnicodeFold::folded(text);
  // The text repeats every 8 + 11 + 11 = 30 bytes. As 7 shares no factor with 30, cuts of that
  // size reach every offset of the pattern.
  for (std::size_t piece : {1, 7, 100, 4080}) {
    UnicodeFold fold;
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      fold.feed(std::string_view(text).substr(at, piece),
                [&](char c) { out += c; });
    }
    fold.finish([&](char c) { out += c; });
    EXPECT_EQ(out, whole) << piece;
  }
}

TEST(UnicodeFold, HoldsNoMoreThanItsBoundThroughEndlessMarks) {
  // A letter with 5000 combining acutes, fed 100 bytes at a time: the marks
  // come out as they go and the whole folds as it does in one piece.
  std::string text = "a";
  for (int i = 0; i < 5000; ++i) text += "\xcc\x81";
  UnicodeFold fold;
  std::string out;
  std::size_t most_behind = 0;
  for (std::size_t at = 0; at < text.size(); at += 100) {
    fold.feed(std::string_view(text).substr(at, 100),
              [&](char c) { out += c; });
    const std::size_t given = std::min(text.size(), at + 100);
    // The unsigned difference cannot wrap, as this text never grows in folding: the letter and its
    // first acute shrink from three bytes to two, and later acutes keep their two.
    most_behind = std::max(most_behind, given - out.size());
  }
  fold.finish([&](char c) { out += c; });
  EXPECT_LE(most_behind, UnicodeFold::kMostHeld + 100);
  EXPECT_EQ(out.size(), UnicodeFold::folded(text).size());
}

}  // namespace
