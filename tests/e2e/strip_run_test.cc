// --strip through the built binary: in place a file with nothing to strip is
// left untouched (time stamps and inode too) while one with metadata is
// replaced by its stripped copy, and the option is refused with any command
// but /c and with a value other than "all".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/file_stamps.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

/// An animation that holds nothing --strip=all takes out.
std::string bare_animation() {
  // The loop block and the graphic controls are expected to survive both forms of the option, so
  // the same bytes serve as input and as the expected result.
  return GifBytes::header("89a", 1, 1, 0)
      .netscape_loop(3)
      .graphic_control()
      .image()
      .graphic_control()
      .image()
      .trailer()
      .str();
}

TEST(StripRun, InPlaceLeavesAFileWithNothingToStripUntouched) {
  TempDir dir;
  const std::string path = dir.write("anim.gif", bare_animation());
  // The aged stamps have to be in place before stat_of records them; a rewrite by the run would
  // then show as a change of time.
  age(path);
  const struct stat before = stat_of(path);
  // Both passes use one file and one before, so the second spelling is also checked against the
  // state that stood ahead of the first run.
  for (const char* option : {"--strip", "--strip=all"}) {
    SCOPED_TRACE(option);
    const BinaryRun run = run_in(dir, {"/c", "--in-place", option, "anim.gif"});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    const struct stat after = stat_of(path);
    // Equal bytes alone would not prove the file was left alone: a replacement by rename changes
    // the inode, and writing into the same inode changes the modification time.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(dir.read("anim.gif"), bare_animation());
  }
  EXPECT_EQ(dir.names(), "anim.gif");
}

// A GIF87a (with bytes after its trailer, which --strip keeps) and a
// GIF87a without: a strip keeps the version, so in place neither is
// written, its time stamps and inode stay as they were.
TEST(StripRun, InPlaceLeavesA87aWithNothingToStripUntouched) {
  const std::string bare87 = GifBytes::header("87a").image().trailer().str();
  struct Case {
    std::string bytes;
    const char* option;
  };
  for (const Case& c : {Case{bare87, "--strip"}, Case{bare87, "--strip=all"},
                        Case{bare87 + "appended", "--strip"}}) {
    SCOPED_TRACE(std::string(c.option) + " " + hex(c.bytes));
    TempDir dir;
    const std::string path = dir.write("old.gif", c.bytes);
    age(path);
    const struct stat before = stat_of(path);
    const BinaryRun run =
        run_in(dir, {"-q", "/c", "--in-place", c.option, "old.gif"});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const struct stat after = stat_of(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(hex(dir.read("old.gif")), hex(c.bytes));
    EXPECT_EQ(dir.names(), "old.gif");
  }
}

TEST(StripRun, InPlaceReplacesAFileWithMetadata) {
  TempDir dir;
  // The loop count and the XMP packet are both application extensions, yet the first has to stay
  // while the second goes with the comment.
  const std::string source = GifBytes::header("89a", 1, 1, 0)
                                 .netscape_loop(0)
                                 .comment("old")
                                 .xmp("<x:xmpmeta/>")
                                 .image()
                                 .trailer()
                                 .str();
  const std::string path = dir.write("anim.gif", source);
  age(path);
  const BinaryRun run =
      run_in(dir, {"/c", "--in-place", "--strip", "anim.gif", "-q"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(hex(dir.read("anim.gif")), hex(GifBytes::header("89a", 1, 1, 0)
                                               .netscape_loop(0)
                                               .image()
                                               .trailer()
                                               .str()));
  EXPECT_NE(stat_of(path).st_mtim.tv_sec, 978307200);
  EXPECT_EQ(dir.names(), "anim.gif");
}

// The name becomes the end of the test's name, so it must be unique and hold no spaces or dashes;
// err is the whole of standard error, compared exactly.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

class StripRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(StripRefused, EndsWithStatus2AndOneLine) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  dir.write("a.gif", bare_animation());
  const BinaryRun run = run_in(dir, c.args);
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.err, c.err);
  // The listing shows that no destination was created, neither a.txt nor b.gif, before the option
  // was refused.
  EXPECT_EQ(dir.names(), "a.gif");
  EXPECT_EQ(dir.read("a.gif"), bare_animation());
}

const std::string kOnlyCreate = "picnote: --strip goes with /c only\n";

// The option stands before the file names in some cases and after them in others. "--strip=" is
// not the same as "--strip": an equals sign with nothing behind it is refused as a value.
INSTANTIATE_TEST_SUITE_P(
    Lines, StripRefused,
    testing::Values(
        RefusedCase{"Display", {"/d", "--strip", "a.gif"}, kOnlyCreate},
        RefusedCase{
            "Extract", {"/e", "a.gif", "a.txt", "--strip"}, kOnlyCreate},
        RefusedCase{"Find", {"/f", "--strip=all", "a.gif", "x"}, kOnlyCreate},
        RefusedCase{"Info", {"-i", "--strip", "a.gif"}, kOnlyCreate},
        RefusedCase{"UnknownValue",
                    {"/c", "--strip=comments", "a.gif", "b.gif"},
                    "picnote: --strip takes no value, or =all to strip the "
                    "colour profile too: --strip=comments\n"},
        RefusedCase{"EmptyValue",
                    {"/c", "--in-place", "--strip=", "a.gif"},
                    "picnote: --strip takes no value, or =all to strip the "
                    "colour profile too: --strip=\n"}),
    [](const auto& info) { return info.param.name; });

TEST(StripRun, NextArgumentIsNoValue) {
  TempDir dir;
  dir.write("a.gif",
            GifBytes::header("87a").comment("c").image().trailer().str());
  const BinaryRun run = run_in(dir, {"/c", "--strip", "a.gif", "b.gif"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  // The strip keeps the version as it stands.
  EXPECT_EQ(dir.read("b.gif"), GifBytes::header("87a").image().trailer().str());
}

}  // namespace
