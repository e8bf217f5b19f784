// The standard streams as files and the comment from the command line, run
// through the built binary on pipes: a GIF in through a pipe and out on
// standard output with nothing else there, the extracted text on standard
// output, --comment byte for byte, and the combinations that are refused.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

/// A GIF whose image chain is larger than a pipe holds, so that reading it
/// from one takes many reads.
std::string large_gif(std::string_view comment) {
  // 300000 image bytes are well over the 64 KiB a Linux pipe holds by default. The 87a version is
  // part of the check: the copy, which holds a comment, is expected as 89a.
  return GifBytes::header("87a")
      .comment(comment)
      .image(0, std::string(300000, 'x'))
      .trailer()
      .str();
}

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores, and it has to be unique within its suite.
struct FilterCase {
  std::string name;
  std::string input;
  std::vector<std::string> args;
  std::string expected_out;
};

class Filter : public testing::TestWithParam<FilterCase> {};

TEST_P(Filter, StandardOutputCarriesTheCopyAlone) {
  const FilterCase& c = GetParam();
  TempDir dir;
  RunOptions options;
  options.dir = dir.path();
  options.input = c.input;
  const BinaryRun run = run_binary(c.args, options);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.out, c.expected_out) << hex(run.out.substr(0, 64));
  // Every message is on the error output, as on the screen.
  EXPECT_EQ(run.err, kBanner + " \nCreating (stdout)  \nDone.\n");
  // The run starts in an empty directory, so a leftover temporary file would show up here.
  EXPECT_EQ(dir.names(), "") << "nothing is written beside the run";
}

// A replaced comment keeps its place before the image; where there was none, the new one goes
// right before the trailer; without a text, both comments are dropped and nothing else changes.
// --comment works in front of /c as well as behind the names.
INSTANTIATE_TEST_SUITE_P(
    Pipes, Filter,
    testing::Values(
        FilterCase{"CommentReplaced",
                   GifBytes::header("87a").comment("old").image().trailer().str(),
                   {"/c", "-", "-", "--comment", "caption"},
                   GifBytes::header().comment("caption").image().trailer().str()},
        FilterCase{"CommentAddedBeforeTheTrailer",
                   GifBytes::header().image().trailer().str(),
                   {"--comment=caption", "/c", "-", "-"},
                   GifBytes::header().image().comment("caption").trailer().str()},
        FilterCase{"CommentsDropped",
                   GifBytes::header().comment("a").image().comment("b").trailer().str(),
                   {"/c", "-", "-"},
                   GifBytes::header().image().trailer().str()},
        FilterCase{"LargerThanAPipeHolds", large_gif("old"),
                   {"/c", "-", "-", "--comment", "new"},
                   GifBytes::header("89a")
                       .comment("new")
                       .image(0, std::string(300000, 'x'))
                       .trailer()
                       .str()}),
    [](const testing::TestParamInfo<FilterCase>& info) {
      return info.param.name;
    });

TEST(StreamsRun, TextFileFromStandardInputLosesOnlyAFinalCtrlZ) {
  TempDir dir;
  dir.write("a.gif", GifBytes::header().comment("old").image().trailer().str());
  RunOptions options;
  options.dir = dir.path();
  // The CR LF is not turned into a bare line feed, and only the \x1A at the very end is left out
  // of the comment.
  options.input = std::string("note\r\nline two\x1A");
  const BinaryRun run = run_binary({"/c", "a.gif", "b.gif", "-"}, options);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(dir.read("b.gif"),
            GifBytes::header().comment("note\r\nline two").image().trailer().str());
}

// A pipe can be read only once, yet both files need the text, so it has to be held from the first
// file to the next. a.gif has no comment and gets it before the trailer; b.gif has its own
// replaced in place.
TEST(StreamsRun, TextOnStandardInputServesEveryFileOfAPattern) {
  TempDir dir;
  dir.write("a.gif", GifBytes::header().image().trailer().str());
  dir.write("b.gif", GifBytes::header().comment("x").image().trailer().str());
  RunOptions options;
  options.dir = dir.path();
  options.input = std::string("shared");
  dir.mkdir("out");
  const BinaryRun again = run_binary({"/c", "*.gif", "out/", "-"}, options);
  EXPECT_EQ(again.exit_status, 0) << describe(again);
  EXPECT_EQ(dir.read("out/a.gif"),
            GifBytes::header().image().comment("shared").trailer().str());
  EXPECT_EQ(dir.read("out/b.gif"),
            GifBytes::header().comment("shared").image().trailer().str());
}

struct ExtractCase {
  std::string name;
  std::vector<std::string> args;
  bool source_on_stdin;
};

class ExtractToStandardOutput : public testing::TestWithParam<ExtractCase> {};

/// Standard output holds the last comment's bytes as the text file would,
/// without its Ctrl-Z, and nothing else.
TEST_P(ExtractToStandardOutput, HoldsTheLastCommentAlone) {
  const ExtractCase& c = GetParam();
  // The comment wanted is 606 bytes, 600 + 2 + 3 + 1, more than the 255 a sub-block holds, so it
  // must be joined from three blocks without their length bytes showing in the output. The \x1A at
  // its end is part of the comment and stays.
  const std::string gif = GifBytes::header()
                              .comment("first, not wanted")
                              .image()
                              .comment(std::string(600, 'z') + "\r\nend\x1A")
                              .trailer()
                              .str();
  TempDir dir;
  // Written even when the source comes from standard input, so the closing check of the directory
  // is the same for both cases.
  dir.write("a.gif", gif);
  RunOptions options;
  options.dir = dir.path();
  if (c.source_on_stdin) options.input = gif;
  const BinaryRun run = run_binary(c.args, options);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.out, std::string(600, 'z') + "\r\nend\x1A");
  EXPECT_NE(run.err.find("Creating (stdout)"), std::string::npos) << run.err;
  EXPECT_EQ(dir.names(), "a.gif");
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, ExtractToStandardOutput,
    testing::Values(ExtractCase{"NamedSource", {"/e", "a.gif", "-"}, false},
                    ExtractCase{"SourceOnStandardInput", {"/e", "-", "-"}, true}),
    [](const testing::TestParamInfo<ExtractCase>& info) {
      return info.param.name;
    });

TEST(StreamsRun, CommandSubstitutionGivesTheCommentText) {
  TempDir dir;
  dir.write("a.gif",
            GifBytes::header().comment("a caption").image().trailer().str());
  // The text is printed once directly and once through $(...). The substitution strips trailing
  // line ends, so only the direct run would reveal one added by the program: the "[" would then
  // start a new line.
  const std::string text = command_output(
      "cd " + shell_quote(dir.path()) + " && " + PICNOTE_BINARY +
      " /e a.gif - 2>/dev/null; echo \"[$(" + PICNOTE_BINARY +
      " /e a.gif - 2>/dev/null)]\"");
  EXPECT_EQ(text, "a caption[a caption]\n");
}

/// gifsicle --info's form of a comment: printable ASCII as it is, a line
/// feed as \n, other bytes as three octal digits.
std::string gifsicle_form(std::string_view text) {
  std::string shown;
  // Unsigned, so that a byte of 0x80 or more is not negative: 0xC3 gives \303, while a
  // sign-extended value would print far more than three digits and be cut by the buffer.
  for (unsigned char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      // A backslash, three digits and the ending zero; the largest byte, 0xFF, is 377.
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      shown += octal;
    }
  }
  return shown;
}

struct CommentCase {
  std::string name;
  std::string text;
};

class CommentOption : public testing::TestWithParam<CommentCase> {};

TEST_P(CommentOption, TakesEveryByteInBothForms) {
  const std::string& text = GetParam().text;
  TempDir dir;
  dir.write("a.gif", GifBytes::header().comment("old").image().trailer().str());
  const std::string expected =
      GifBytes::header().comment(text).image().trailer().str();
  // Two destinations, so neither run meets a file the other has left there.
  const std::vector<std::vector<std::string>> lines = {
      {"/c", "a.gif", "b.gif", "--comment", text},
      {"/c", "a.gif", "c.gif", "--comment=" + text},
  };
  for (const auto& args : lines) {
    RunOptions options;
    options.dir = dir.path();
    const BinaryRun run = run_binary(args, options);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    // args[2] is the destination and args[3] the option as it was spelled, so a failure tells the
    // two forms apart; hex makes control bytes readable.
    EXPECT_EQ(hex(dir.read(args[2])), hex(expected)) << args[3];
  }
  if (have_tool("giftext")) {
    EXPECT_EQ(std::system(("giftext " + shell_quote(dir.at("b.gif")) +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
  }
  // The outside tools are a second opinion; without them the byte comparison above stands alone.
  if (!have_tool("gifsicle")) return;
  const std::string info =
      command_output("gifsicle --info " + shell_quote(dir.at("b.gif")));
  EXPECT_NE(info.find("  comment " + gifsicle_form(text) + "\n"),
            std::string::npos)
      << info;
}

// The literal is split after \x9F because the "e" behind it would be read as one more hex digit. A
// final Ctrl-Z stays here, unlike in a text file. 255 + 2 letters need a second sub-block, and
// "--overwrite" shows that the argument after --comment is taken as text even when it looks like
// an option.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommentOption,
    testing::Values(
        CommentCase{"Utf8QuotesAndANewline",
                    "Gr\xC3\xBC\xC3\x9F" "e, \"double\" and 'single'\nline two"},
        CommentCase{"AFinalCtrlZStays", "kept\x1A"},
        CommentCase{"LongerThanOneSubBlock", std::string(255, 'a') + "bc"},
        CommentCase{"BeginsWithDashes", "--overwrite"}),
    [](const testing::TestParamInfo<CommentCase>& info) {
      return info.param.name;
    });

struct UsageCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;
  /// The line names standard output as the destination, so even the banner
  /// keeps off it.
  bool stdout_is_data = false;
};

class RefusedLine : public testing::TestWithParam<UsageCase> {};

/// Each is refused before any file is touched: status 2, one line saying
/// why, standard output holding the banner alone, the folder as it was.
TEST_P(RefusedLine, WritesNothing) {
  const UsageCase& c = GetParam();
  TempDir dir;
  const std::string gif =
      GifBytes::header().comment("x").image().trailer().str();
  dir.write("a.gif", gif);
  dir.write("t.txt", "text");
  RunOptions options;
  options.dir = dir.path();
  // Given to every case, so that a line naming - as its source is refused for its form and not for
  // lack of input.
  options.input = gif;
  const BinaryRun run = run_binary(c.args, options);
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  const std::string line = "picnote: " + c.message + "\n";
  // The banner moves to the error output, ahead of the message, only when standard output was
  // named as the destination; otherwise the message stands there alone.
  EXPECT_EQ(run.err, c.stdout_is_data ? kBanner + line : line);
  EXPECT_EQ(run.out, c.stdout_is_data ? "" : kBanner);
  EXPECT_EQ(dir.names(), "a.gif t.txt");
  // Some in-place cases name a.gif itself, so its bytes are checked as well as the list of names.
  EXPECT_EQ(dir.read("a.gif"), gif);
}

// An empty comment is refused in both spellings, and the message points to leaving --comment off
// as the way to drop comments. In the last case --in-place takes a source and a text file and no
// destination, so b.gif falls into the text file's place and t.txt is the third name, the one
// refused.
INSTANTIATE_TEST_SUITE_P(
    Usage, RefusedLine,
    testing::Values(
        UsageCase{"StandardInputForSourceAndText",
                  {"/c", "-", "b.gif", "-"},
                  "standard input (-) can feed the source or the text file, "
                  "not both"},
        UsageCase{"CommentAndTextFile",
                  {"/c", "a.gif", "b.gif", "t.txt", "--comment", "x"},
                  "--comment gives the comment; a text file named as well is "
                  "one too many"},
        UsageCase{"InPlaceCommentAndTextFile",
                  {"/c", "--in-place", "a.gif", "t.txt", "--comment=x"},
                  "--comment gives the comment; a text file named as well is "
                  "one too many"},
        UsageCase{"CommentWithExtract",
                  {"/e", "a.gif", "b.txt", "--comment", "x"},
                  "--in-place and --comment go with /c only"},
        UsageCase{"InPlaceWithDisplay",
                  {"/d", "a.gif", "--in-place"},
                  "--in-place and --comment go with /c only"},
        UsageCase{"InPlaceFromStandardInput",
                  {"/c", "--in-place", "-"},
                  "--in-place replaces files; standard input (-) is none"},
        UsageCase{"CommentWithoutItsText",
                  {"/c", "a.gif", "b.gif", "--comment"},
                  "--comment needs a value: --comment TEXT"},
        // giftext refuses a file with an empty comment extension.
        UsageCase{"EmptyComment",
                  {"/c", "a.gif", "b.gif", "--comment", ""},
                  "--comment needs a text that is not empty; without a text "
                  "file and without --comment, /c drops the comments"},
        UsageCase{"EmptyCommentAfterEquals",
                  {"/c", "a.gif", "b.gif", "--comment="},
                  "--comment needs a text that is not empty; without a text "
                  "file and without --comment, /c drops the comments"},
        UsageCase{"PatternToStandardOutput",
                  {"/c", "*.gif", "-"},
                  "standard output (-) takes the copy of one GIF, not of a "
                  "pattern",
                  true},
        UsageCase{"StandardInputToAWildcardName",
                  {"/c", "-", "out/*.*"},
                  "a source read from standard input has no name for the "
                  "destination to take; name the destination in full, or - "
                  "for standard output"},
        UsageCase{"InPlaceWithADestination",
                  {"/c", "--in-place", "a.gif", "b.gif", "t.txt"},
                  "too many names for /c (it reads 2): \"t.txt\"; quote "
                  "wildcard patterns ('*.gif') so that the shell does not "
                  "expand them"}),
    [](const testing::TestParamInfo<UsageCase>& info) {
      return info.param.name;
    });

}  // namespace
