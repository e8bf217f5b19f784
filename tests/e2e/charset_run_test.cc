// --charset and the Unicode comparison of /f through the built binary, on
// byte-built GIFs whose comments are in code page 437, Latin-1 and UTF-8:
// exact standard output, error output and exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/record_line.h"
#include "support/temp_dir.h"

namespace {

// Runs the program over GIFs whose fixtures differ only in their comment bytes, so that a
// difference in output comes from how those bytes are read. The tests fill a fresh TempDir through
// write_fixtures, put the charset option at varying places in the arguments and compare the
// BinaryRun that run_in returns. They follow the conversion through /f, /d and --json, where it
// applies, and through /e, where the bytes stay as stored. The test of long comments adds GIFs of
// its own and builds its expected records with record_of. Converted text is expected in UTF-8,
// whatever encoding the comment has.
std::string gif_with_comment(const std::string& text) {
  return GifBytes::header().comment(text).image().trailer().str();
}

/// "Café GRÜSSE" in Latin-1 and in code page 437, "σίσυφος" in UTF-8, and
/// an ASCII comment.
const std::string kLatin1Comment = "Caf\xe9 GR\xdcSSE";
// é is 0x82 here but 0xE9 in Latin-1, and Ü is 0x9A against 0xDC, so one reading finds "Café" in
// only one of the two files. Neither comment is valid UTF-8, so auto reads both as code page 437.
const std::string kCp437Comment = "Caf\x82 GR\x9aSSE";

// The "*.gif" cases search this whole set and expect exact lists, so another GIF whose comment
// held one of the search strings would change their results.
void write_fixtures(const TempDir& dir) {
  dir.write("dos.gif", gif_with_comment(kCp437Comment));
  // The word ends in the final sigma (cf 82), while the search in capitals ends in Σ (ce a3). The
  // match needs folding to make σ, ς and Σ one letter.
  dir.write("greek.gif",
            gif_with_comment(
                "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82"));
  dir.write("latin.gif", gif_with_comment(kLatin1Comment));
  // The line break and the two blanks must count as one blank, and case must be ignored, for
  // "ascii cafe" to be found here.
  dir.write("plain.gif", gif_with_comment("plain ascii\r\n  CAFE"));
}

struct FindCase {
  const char* name;
  // The search string is given in UTF-8 and may stand before or after the charset option.
  std::vector<std::string> args;  // after -q /f '*.gif'
  std::string out;
  // 0 when a file is listed, 1 when none holds the string.
  int status;
};

class FindWithCharset : public testing::TestWithParam<FindCase> {};

TEST_P(FindWithCharset, ListsTheFilesWhoseConvertedCommentHoldsTheString) {
  const FindCase& c = GetParam();
  TempDir dir;
  write_fixtures(dir);
  std::vector<std::string> args = {"-q", "/f", "*.gif"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const BinaryRun run = run_in(dir, args);
  EXPECT_EQ(run.out, c.out) << describe(run);
  EXPECT_EQ(run.err, "") << describe(run);
  EXPECT_EQ(run.exit_status, c.status) << describe(run);
}

// "grüße" finds "GRÜSSE" because ß folds to "ss". Its literal is split before the "e" because a
// hex escape takes in every hex digit after it: "\x9fe" would be one escape, too large for a char.
// Under auto the 0xE9 of latin.gif becomes Θ, which is why "café" lists dos.gif alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindWithCharset,
    testing::Values(
        // Auto reads the bytes that are not UTF-8 as code page 437.
        FindCase{"CafeUnderAuto", {"caf\xc3\xa9"}, "dos.gif\n", 0},
        FindCase{"CafeUnderLatin1",
                 {"caf\xc3\xa9", "--charset=latin1"},
                 "latin.gif\n",
                 0},
        FindCase{"CafeUnderCp437",
                 {"--charset", "cp437", "CAF\xc3\x89"},
                 "dos.gif\n",
                 0},
        FindCase{"SharpSUnderAuto",
                 {"gr\xc3\xbc\xc3\x9f"
                  "e"},
                 "dos.gif\n",
                 0},
        FindCase{"SharpSUnderLatin1",
                 {"--charset=latin1",
                  "gr\xc3\xbc\xc3\x9f"
                  "e"},
                 "latin.gif\n",
                 0},
        FindCase{"GreekCapitals",
                 {"\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3"},
                 "greek.gif\n",
                 0},
        // Latin-1 turns the UTF-8 comment into other letters.
        FindCase{"GreekUnderLatin1",
                 {"\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3",
                  "--charset=latin1"},
                 "",
                 1},
        // Under utf-8 the Latin-1 byte matches only itself.
        FindCase{"CafeUnderUtf8", {"caf\xc3\xa9", "--charset=utf-8"}, "", 1},
        FindCase{"AsciiFoldsBlanksAndCase", {"ascii cafe"}, "plain.gif\n", 0},
        FindCase{"AccentIsNoPlainLetter", {"CAFE GRUSSE"}, "", 1},
        FindCase{"NotFound", {"xyzzy"}, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CharsetOption, RefusesAnUnknownNameWithTheNamesItTakes) {
  TempDir dir;
  write_fixtures(dir);
  // Covers both spellings of the option, with "=" and as two arguments, and both a display and a
  // search. Empty standard output shows that the name is refused before a comment is written.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-q", "/d", "latin.gif", "--charset=ebcdic"},
        std::vector<std::string>{"-q", "/f", "*.gif", "x", "--charset",
                                 "ebcdic"}}) {
    const BinaryRun run = run_in(dir, args);
    EXPECT_EQ(run.exit_status, 2) << describe(run);
    EXPECT_EQ(run.out, "") << describe(run);
    EXPECT_EQ(run.err,
              "picnote: unknown character set \"ebcdic\"; --charset takes "
              "auto, utf-8, cp437 or latin1\n")
        << describe(run);
  }
  // With the option as the last argument there is no value to take, which has a message of its
  // own.
  const BinaryRun bare = run_in(dir, {"-q", "/d", "latin.gif", "--charset"});
  EXPECT_EQ(bare.exit_status, 2) << describe(bare);
  EXPECT_EQ(bare.err, "picnote: --charset needs a value: --charset NAME\n");
}

TEST(CharsetOption, DisplayWritesTheConvertedTextToAPipe) {
  TempDir dir;
  write_fixtures(dir);
  struct Shown {
    std::vector<std::string> args;
    std::string out;
  };
  // The same bytes E9 and DC give é and Ü as Latin-1, Θ and ▄ without the option, as in code page
  // 437. Under utf-8 they are invalid and come out as the four visible characters \xe9 and \xdc.
  for (const Shown& shown : {
           Shown{{"--charset=latin1"}, "Caf\xc3\xa9 GR\xc3\x9cSSE\n"},
           Shown{{}, "Caf\xce\x98 GR\xe2\x96\x84SSE\n"},
           Shown{{"--charset=utf-8"}, "Caf\\xe9 GR\\xdcSSE\n"},
       }) {
    std::vector<std::string> args = {"-q", "/d", "latin.gif"};
    args.insert(args.end(), shown.args.begin(), shown.args.end());
    const BinaryRun run = run_in(dir, args);
    EXPECT_EQ(run.out, shown.out) << describe(run);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
  }
}

TEST(CharsetOption, ExtractKeepsTheBytesAsTheyAre) {
  TempDir dir;
  write_fixtures(dir);
  const BinaryRun run =
      run_in(dir, {"-q", "/e", "latin.gif", "out.txt", "--charset=latin1"});
  // Stops here on failure, since out.txt may then not exist to be read.
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  // é must still be the single byte E9 although latin1 was asked for; converted text would hold C3
  // A9. The file ends with one byte 1A after the comment.
  EXPECT_EQ(dir.read("out.txt"), kLatin1Comment + "\x1a");
}

TEST(CharsetOption, JsonWritesCommentsAsTextOnlyWhenTheOptionIsGiven) {
  TempDir dir;
  write_fixtures(dir);
  const std::string head =
      "{\"file\":\"latin.gif\",\"version\":\"89a\",\"width\":1,\"height\":1,"
      "\"global_colors\":null,\"images\":1,\"interlaced\":false,"
      "\"comments\":[";
  const std::string tail =
      "],\"applications\":[],\"truncated\":false,\"trailing_bytes\":0" +
      kRecordEndOneSmallImage;
  struct Record {
    std::vector<std::string> args;
    std::string comment;
  };
  // Without the option the 11 raw bytes are written in base64 behind a mark, so here, unlike in
  // /d, leaving it out is not the same as auto. Under utf-8 each invalid byte becomes U+FFFD (ef
  // bf bd), not the \xe9 form of /d.
  for (const Record& record : {
           Record{{}, "\"base64:Q2Fm6SBHUtxTU0U=\""},
           Record{{"--charset=latin1"}, "\"Caf\xc3\xa9 GR\xc3\x9cSSE\""},
           Record{{"--charset=auto"}, "\"Caf\xce\x98 GR\xe2\x96\x84SSE\""},
           Record{{"--charset=cp437"}, "\"Caf\xce\x98 GR\xe2\x96\x84SSE\""},
           Record{{"--charset=utf-8"}, "\"Caf\xef\xbf\xbd GR\xef\xbf\xbdSSE\""},
       }) {
    std::vector<std::string> args = {"--json", "/i", "latin.gif"};
    args.insert(args.end(), record.args.begin(), record.args.end());
    const BinaryRun run = run_in(dir, args);
    EXPECT_EQ(run.out, head + record.comment + tail) << describe(run);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
  }
  // /f chooses by the converted text, and writes it.
  const BinaryRun found =
      run_in(dir, {"--json", "/f", "*.gif", "caf\xc3\xa9", "--charset=latin1"});
  // The pattern takes in the four fixtures, but the output must be the single record of latin.gif.
  EXPECT_EQ(found.out, head + "\"Caf\xc3\xa9 GR\xc3\x9cSSE\"" + tail)
      << describe(found);
  EXPECT_EQ(found.exit_status, 0) << describe(found);
}

/// The record of name, whose comments are the JSON values given.
std::string record_of(const std::string& name, const std::string& comments) {
  // The comments are pasted in as they are, so the caller supplies the quotes, any escapes and the
  // commas between several values.
  return "{\"file\":\"" + name +
         "\",\"version\":\"89a\",\"width\":1,\"height\":1,"
         "\"global_colors\":null,\"images\":1,\"interlaced\":false,"
         "\"comments\":[" +
         comments +
         "],\"applications\":[],\"truncated\":false,\"trailing_bytes\":0" +
         kRecordEndOneSmallImage;
}

/// Comments of many sub-blocks are converted as the record is written, a
/// stretch at a time as /d reads them; a converted text that begins with the
/// base64 mark is still written in base64, of its UTF-8.
TEST(CharsetOption, JsonConvertsLongCommentsByTheStretchesOfTheDisplay) {
  TempDir dir;
  // 301 bytes: one stretch, decided whole by auto. 6001 bytes: the first
  // stretch (4080 bytes) valid UTF-8, the second holding a Latin-1 byte
  // (followed by a letter, so that it is no UTF-8 sequence cut short).
  const std::string short_mixed =
      std::string(280, 'a') + "\xc3\xa9" + std::string(17, 'b') + "\xe9!";
  // 2040 times two bytes is 4080, or 16 full sub-blocks of 255 bytes, so the first stretch ends
  // between two characters. 1919 letters and two more bytes bring the total to 6001.
  std::string long_mixed;
  for (int i = 0; i < 2040; ++i) long_mixed += "\xc3\xa9";
  long_mixed += std::string(1919, 'c') + "\xe9!";
  dir.write("mixed.gif", GifBytes::header()
                             .comment(short_mixed)
                             .comment(long_mixed)
                             .image()
                             .trailer()
                             .str());
  dir.write("mark.gif", gif_with_comment("base64:caf\xe9"));
  // One invalid byte turns the whole stretch to code page 437, so the valid pair C3 A9 is read as
  // ├⌐ and the E9 near the end as Θ.
  std::string short_auto = std::string(280, 'a') + "\xe2\x94\x9c\xe2\x8c\x90" +
                           std::string(17, 'b') + "\xce\x98!";
  // Here the first stretch keeps its é, since the invalid byte lies in the second, which alone is
  // read as code page 437.
  std::string long_auto;
  for (int i = 0; i < 2040; ++i) long_auto += "\xc3\xa9";
  long_auto += std::string(1919, 'c') + "\xce\x98!";
  // Latin-1 takes each byte for itself: C3 A9 becomes Ã©, four bytes in UTF-8, in both stretches.
  std::string long_latin1;
  for (int i = 0; i < 2040; ++i) long_latin1 += "\xc3\x83\xc2\xa9";
  long_latin1 += std::string(1919, 'c') + "\xc3\xa9!";
  struct Record {
    std::vector<std::string> args;
    std::string out;
  };
  // "CCCΘ" occurs only in the long comment, yet the record found carries both comments of
  // mixed.gif. For mark.gif the base64 holds the converted text, ending in C3 A9, when latin1 is
  // given, and the raw bytes, ending in E9, without the option.
  for (const Record& record : {
           Record{{"/i", "mixed.gif", "--charset=auto"},
                  record_of("mixed.gif",
                            "\"" + short_auto + "\",\"" + long_auto + "\"")},
           Record{{"/i", "mixed.gif", "--charset=latin1"},
                  record_of("mixed.gif",
                            "\"" + std::string(280, 'a') + "\xc3\x83\xc2\xa9" +
                                std::string(17, 'b') + "\xc3\xa9!\",\"" +
                                long_latin1 + "\"")},
           // /f --json finds by the converted, folded text.
           Record{{"/f", "*.gif", "CCC\xce\x98", "--charset=auto"},
                  record_of("mixed.gif",
                            "\"" + short_auto + "\",\"" + long_auto + "\"")},
           Record{{"/f", "*.gif", "caf\xc3\x89", "--charset=latin1"},
                  record_of("mark.gif", "\"base64:YmFzZTY0OmNhZsOp\"")},
           Record{{"/i", "mark.gif"},
                  record_of("mark.gif", "\"base64:YmFzZTY0OmNhZuk=\"")},
       }) {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), record.args.begin(), record.args.end());
    const BinaryRun run = run_in(dir, args);
    EXPECT_EQ(run.out, record.out) << describe(run);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
  }
}

}  // namespace
