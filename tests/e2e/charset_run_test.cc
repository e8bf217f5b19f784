// --charset and the Unicode comparison of /f through the built binary, on
// byte-built GIFs whose comments are in code page 437, Latin-1 and UTF-8:
// exact standard output, error output and exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

std::string gif_with_comment(const std::string& text) {
  return GifBytes::header().comment(text).image().trailer().str();
}

/// "Café GRÜSSE" in Latin-1 and in code page 437, "σίσυφος" in UTF-8, and
/// an ASCII comment.
const std::string kLatin1Comment = "Caf\xe9 GR\xdcSSE";
const std::string kCp437Comment = "Caf\x82 GR\x9aSSE";

void write_fixtures(const TempDir& dir) {
  dir.write("dos.gif", gif_with_comment(kCp437Comment));
  dir.write("greek.gif",
            gif_with_comment(
                "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82"));
  dir.write("latin.gif", gif_with_comment(kLatin1Comment));
  dir.write("plain.gif", gif_with_comment("plain ascii\r\n  CAFE"));
}

BinaryRun run_in(const TempDir& dir, std::vector<std::string> args) {
  RunOptions options;
  options.dir = dir.path();
  return run_binary(args, options);
}

struct FindCase {
  const char* name;
  std::vector<std::string> args;  // after -q /f '*.gif'
  std::string out;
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
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(dir.read("out.txt"), kLatin1Comment + "\x1a");
}

TEST(CharsetOption, JsonWritesCommentsAsTextOnlyWhenTheOptionIsGiven) {
  TempDir dir;
  write_fixtures(dir);
  const std::string head =
      "{\"file\":\"latin.gif\",\"version\":\"89a\",\"width\":1,\"height\":1,"
      "\"global_colors\":null,\"images\":1,\"interlaced\":false,"
      "\"comments\":[";
  const std::string tail = "],\"applications\":[],\"truncated\":false}\n";
  struct Record {
    std::vector<std::string> args;
    std::string comment;
  };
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
  EXPECT_EQ(found.out, head + "\"Caf\xc3\xa9 GR\xc3\x9cSSE\"" + tail)
      << describe(found);
  EXPECT_EQ(found.exit_status, 0) << describe(found);
}

}  // namespace
