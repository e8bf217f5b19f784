// --append through the built binary: the new comment goes after the file's
// last comment (before the trailer when it has none), every other byte stays
// as it stood but the version, which reads 89a; a line without a text, or
// with --strip, is refused and writes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/corpus.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct AppendCase {
  std::string name;
  std::string before;
  /// The line after "/c": names and options.
  std::vector<std::string> args;
  /// What a.gif (in place) or b.gif (a copy) holds after the run.
  std::string after;
};

GifBytes two_comments() {
  return GifBytes::header("89a").comment("one").comment("two");
}

std::vector<AppendCase> append_cases() {
  const std::string long_text(300, 'L');
  return {
      {"AfterTheLastOfTwo",
       two_comments().image().trailer().str(),
       {"--in-place", "a.gif", "--append", "--comment", "three"},
       two_comments().comment("three").image().trailer().str()},
      {"AfterALastCommentBetweenImages",
       GifBytes::header()
           .comment("a")
           .image()
           .comment("b")
           .image()
           .trailer()
           .str(),
       {"--in-place", "a.gif", "--append", "--comment=c"},
       GifBytes::header()
           .comment("a")
           .image()
           .comment("b")
           .comment("c")
           .image()
           .trailer()
           .str()},
      {"BeforeTheTrailerWithoutComments",
       GifBytes::header("87a").image().trailer().str() + "tail",
       {"--in-place", "a.gif", "--append", "--comment", "new"},
       GifBytes::header("89a").image().comment("new").trailer().str() + "tail"},
      {"LongTextInSubBlocks",
       two_comments().image().trailer().str(),
       {"--in-place", "a.gif", "--append", "--comment", long_text},
       two_comments().comment(long_text).image().trailer().str()},
      {"FromATextFile",
       GifBytes::header()
           .comment("old")
           .netscape_loop()
           .image()
           .trailer()
           .str(),
       {"--append", "--in-place", "a.gif", "note.txt"},
       GifBytes::header()
           .comment("old")
           .comment("from file")
           .netscape_loop()
           .image()
           .trailer()
           .str()},
      {"CopyToAnotherName",
       two_comments().image().trailer().str(),
       {"a.gif", "b.gif", "--append", "--comment", "three"},
       two_comments().comment("three").image().trailer().str()},
  };
}

class AppendRun : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendRun, AddsTheCommentAfterTheLastAndKeepsEveryOtherByte) {
  const AppendCase& c = GetParam();
  TempDir dir;
  dir.write("a.gif", c.before);
  // An extracted text file ends in Ctrl-Z, which is left out.
  dir.write("note.txt", "from file\x1a");
  std::vector<std::string> args = {"/c"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const BinaryRun run = run_in(dir, args);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.err, "");
  const bool copy = dir.exists("b.gif");
  EXPECT_EQ(hex(dir.read(copy ? "b.gif" : "a.gif")), hex(c.after));
  if (copy) {
    EXPECT_EQ(dir.read("a.gif"), c.before);
  }
  EXPECT_EQ(dir.names(), copy ? "a.gif b.gif note.txt" : "a.gif note.txt");
}

INSTANTIATE_TEST_SUITE_P(Files, AppendRun, testing::ValuesIn(append_cases()),
                         [](const testing::TestParamInfo<AppendCase>& info) {
                           return info.param.name;
                         });

TEST(AppendRun, ReadsASourceFromAPipe) {
  TempDir dir;
  const BinaryRun run =
      run_in(dir, {"-q", "/c", "-", "-", "--append", "--comment", "three"},
             two_comments().image().trailer().str());
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(hex(run.out),
            hex(two_comments().comment("three").image().trailer().str()));
  EXPECT_EQ(run.err, "");
}

struct RefusedCase {
  std::string name;
  std::vector<std::string> args;
  std::string err;
};

class AppendRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(AppendRefused, SaysWhyAndWritesNothing) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const std::string gif = two_comments().image().trailer().str();
  dir.write("a.gif", gif);
  const BinaryRun run = run_in(dir, c.args);
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(dir.read("a.gif"), gif);
  EXPECT_EQ(dir.names(), "a.gif");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AppendRefused,
    testing::Values(
        RefusedCase{"WithoutAText",
                    {"-q", "/c", "--in-place", "--append", "a.gif"},
                    "picnote: --append needs the comment to add: --comment "
                    "TEXT or a text file\n"},
        RefusedCase{"WithoutATextToACopy",
                    {"-q", "/c", "--append", "a.gif", "b.gif"},
                    "picnote: --append needs the comment to add: --comment "
                    "TEXT or a text file\n"},
        RefusedCase{"WithStrip",
                    {"-q", "/c", "--in-place", "--append", "--strip", "a.gif",
                     "--comment", "x"},
                    "picnote: --append keeps the comments and --strip leaves "
                    "them out; use one or the other\n"},
        RefusedCase{"WithAnotherCommand",
                    {"-q", "/i", "--append", "a.gif"},
                    "picnote: --append goes with /c only\n"}),
    [](const testing::TestParamInfo<RefusedCase>& info) {
      return info.param.name;
    });

/// The JSON list of comments in a record of /i --json.
std::string comments_list(const std::string& record) {
  const std::size_t at = record.find("\"comments\":[");
  if (at == std::string::npos) return "<none>";
  return record.substr(at, record.find(']', at) - at + 1);
}

// Over the corpus: each file is its old bytes with one comment extension
// spliced in, the version aside, and /i lists its comments with the new one
// last.
TEST(AppendRun, OverTheCorpusSplicesOneCommentAfterTheLast) {
  const std::vector<std::string> files = corpus_files();
  ASSERT_FALSE(files.empty());
  TempDir dir;
  const std::string added = GifBytes::header()
                                .comment("appended")
                                .str()
                                .substr(GifBytes::header().size());
  for (const std::string& file : files) {
    const std::string name = fs::path(file).filename().string();
    SCOPED_TRACE(name);
    fs::copy_file(file, dir.at(name));
    const std::string before = dir.read(name);
    const BinaryRun listed = run_in(dir, {"-q", "/i", "--json", name});
    const BinaryRun run = run_in(dir, {"-q", "/c", "--in-place", "--append",
                                       name, "--comment", "appended"});
    const std::string after = dir.read(name);
    if (listed.out.find("\"truncated\":true") != std::string::npos) {
      // A file cut short is kept as it is.
      EXPECT_EQ(run.exit_status, 2) << describe(run);
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    ASSERT_EQ(after.size(), before.size() + added.size());
    EXPECT_EQ(after.substr(0, 6), "GIF89a");
    std::string spliced;
    for (std::size_t at = 6; at <= before.size(); ++at) {
      spliced = "GIF89a" + before.substr(6, at - 6) + added + before.substr(at);
      if (spliced == after) break;
    }
    EXPECT_EQ(hex(after), hex(spliced)) << "one comment spliced in";
    std::string expected = comments_list(listed.out);
    expected.insert(expected.size() - 1, expected == "\"comments\":[]"
                                             ? "\"appended\""
                                             : ",\"appended\"");
    EXPECT_EQ(comments_list(run_in(dir, {"-q", "/i", "--json", name}).out),
              expected);
  }
}

}  // namespace
