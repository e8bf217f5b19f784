// --progress run through the built binary on pipes: standard output stays
// byte for byte what it is without it, for every command; standard error
// gains plain progress lines (no carriage return, no escape sequence), the
// last of them the final count; without --progress nothing is added.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

/// Three GIFs, one without a comment, one that is no GIF, in a folder with
/// a subfolder holding one more.
void make_files(const TempDir& dir) {
  dir.write(
      "a.gif",
      GifBytes::header().comment("harbour at dawn").image().trailer().str());
  dir.write("b.gif", GifBytes::header("87a").image().trailer().str());
  dir.write("c.gif", GifBytes::header()
                         .comment("weave")
                         .image(0, std::string(20000, 'x'))
                         .trailer()
                         .str());
  dir.write("d.gif", "not a gif at all");
  dir.mkdir("sub");
  dir.write(
      "sub/e.gif",
      GifBytes::header().comment("harbour again").image().trailer().str());
}

struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  /// The last line on standard error with --progress.
  std::string final_line;
};

class ProgressThroughPipes : public testing::TestWithParam<CommandCase> {};

BinaryRun run_in_fresh_folder(std::vector<std::string> args) {
  TempDir dir;
  make_files(dir);
  RunOptions options;
  options.dir = dir.path();
  return run_binary(args, options);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_P(ProgressThroughPipes, StandardOutputStaysAndErrorGainsPlainLines) {
  const CommandCase& c = GetParam();
  const BinaryRun without = run_in_fresh_folder(c.args);
  std::vector<std::string> args = c.args;
  args.push_back("--progress");
  const BinaryRun with = run_in_fresh_folder(args);

  EXPECT_EQ(with.exit_status, without.exit_status) << describe(with);
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err.find_first_of("\r\x1b"), std::string::npos)
      << describe(with);

  // Without --progress no progress line at all.
  const std::regex progress_line(R"(picnote: \d+/\d+\+? files(, .*)?)");
  for (const std::string& line : lines_of(without.err)) {
    EXPECT_FALSE(std::regex_match(line, progress_line)) << line;
  }
  // With it: the lines of the run without, in order, and progress lines
  // among them (a slow machine may draw one before the end), the final
  // count last.
  std::vector<std::string> others;
  std::vector<std::string> progress;
  for (const std::string& line : lines_of(with.err)) {
    (std::regex_match(line, progress_line) ? progress : others).push_back(line);
  }
  EXPECT_EQ(others, lines_of(without.err));
  ASSERT_FALSE(progress.empty()) << describe(with);
  EXPECT_EQ(progress.back(), c.final_line);
  EXPECT_EQ(lines_of(with.err).back(), c.final_line);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ProgressThroughPipes,
    testing::Values(
        CommandCase{"Copy", {"/c", "*.gif", "out/*.*"}, "picnote: 4/4 files"},
        CommandCase{
            "CopyOneFile", {"/c", "a.gif", "one.gif"}, "picnote: 1/1 files"},
        CommandCase{
            "CopyTree", {"/c", "-r", "*.gif", "out/*.*"}, "picnote: 5/5 files"},
        CommandCase{"Info", {"/i", "*.gif"}, "picnote: 4/4 files"},
        CommandCase{"InfoSearch", {"/i", "*.gif", "1X1"}, "picnote: 4/4 files"},
        CommandCase{"Find", {"/f", "*.gif", "harbour"}, "picnote: 4/4 files"},
        CommandCase{
            "FindTree", {"/f", "-r", "*.gif", "harbour"}, "picnote: 5/5 files"},
        CommandCase{"Extract", {"/e", "*.gif"}, "picnote: 4/4 files"},
        CommandCase{"Display", {"/d", "*.gif"}, "picnote: 4/4 files"},
        CommandCase{
            "InfoJson", {"/i", "--json", "-r", "*.gif"}, "picnote: 5/5 files"},
        CommandCase{"FindJson",
                    {"/f", "--json", "*.gif", "harbour"},
                    "picnote: 4/4 files"}),
    [](const testing::TestParamInfo<CommandCase>& info) {
      return info.param.name;
    });

TEST(ProgressThroughPipesToo, StandardInputCountsAsOneFile) {
  TempDir dir;
  RunOptions options;
  options.dir = dir.path();
  options.input = GifBytes::header().comment("x").image().trailer().str();
  const BinaryRun run = run_binary({"/i", "-", "--progress"}, options);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.err, "picnote: 1/1 files\n");
}

TEST(ProgressThroughPipesToo, NoFilesFoundGivesNoProgressLine) {
  TempDir dir;
  RunOptions options;
  options.dir = dir.path();
  const BinaryRun run = run_binary({"/i", "none*.gif", "--progress"}, options);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.err, "");
}

TEST(ProgressThroughPipesToo, IsALongOptionWithoutValue) {
  TempDir dir;
  RunOptions options;
  options.dir = dir.path();
  const BinaryRun run = run_binary({"/i", "*.gif", "--progress=yes"}, options);
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.err, "picnote: unknown option --progress=yes\n");
}

TEST(ProgressThroughPipesToo, FullDiskIsTheLastWordWithoutAFinalCount) {
  TempDir dir;
  make_files(dir);
  RunOptions options;
  options.dir = dir.path();
  const BinaryRun without = run_binary({"/c", "c.gif", "/dev/full"}, options);
  const BinaryRun with =
      run_binary({"/c", "c.gif", "/dev/full", "--progress"}, options);
  EXPECT_EQ(with.exit_status, 1) << describe(with);
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err, without.err);
}

}  // namespace
