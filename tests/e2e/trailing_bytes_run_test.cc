// Bytes after the GIF trailer (appended data, polyglot files), through the
// built binary: /c and --in-place copy them as they stand, a file that
// changes in nothing else stays untouched in place, and --json counts them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/record_line.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

/// 22 bytes after the trailer, a zero and a 0x3B among them.
const std::string kAppended("PK\x03\x04 appended \0;data\n", 22);

/// A GIF89a with a comment, an image and the trailer; then kAppended.
std::string gif_with(const std::string& comment) {
  return GifBytes::header().comment(comment).image().trailer().str() +
         kAppended;
}

struct CopyCase {
  const char* name;
  std::vector<std::string> args;  // a.gif holds gif_with("old")
  std::string written;            // the name of the file written
  std::string bytes;              // what it holds
};

class TrailingBytesCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(TrailingBytesCopy, AreCopiedAsTheyStand) {
  const CopyCase& c = GetParam();
  TempDir dir;
  dir.write("a.gif", gif_with("old"));
  const BinaryRun run = run_in(dir, c.args);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read(c.written), c.bytes) << hex(dir.read(c.written));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TrailingBytesCopy,
    testing::Values(CopyCase{"CopyDroppingTheComment",
                             {"/c", "a.gif", "b.gif"},
                             "b.gif",
                             GifBytes::header().image().trailer().str() +
                                 kAppended},
                    CopyCase{"CopyWithANewComment",
                             {"/c", "a.gif", "b.gif", "--comment", "new"},
                             "b.gif",
                             gif_with("new")},
                    CopyCase{"InPlace",
                             {"/c", "--in-place", "a.gif", "--comment", "new"},
                             "a.gif",
                             gif_with("new")}),
    [](const testing::TestParamInfo<CopyCase>& info) {
      return std::string(info.param.name);
    });

TEST(TrailingBytes, ReachStandardOutputThroughAFilter) {
  TempDir dir;
  const BinaryRun run =
      run_in(dir, {"/c", "-", "-", "--comment", "new"}, gif_with("old"));
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.out, gif_with("new")) << hex(run.out);
}

/// The same comment again: the copy is the file byte for byte, trailing
/// bytes and all, so the file is left as it was, inode and time stamps.
TEST(TrailingBytes, InPlaceWithNothingToChangeLeavesTheFileUntouched) {
  TempDir dir;
  const std::string path = dir.write("a.gif", gif_with("same"));
  const timespec old_times[2] = {{978307200, 0}, {978307200, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const BinaryRun run =
      run_in(dir, {"/c", "--in-place", "a.gif", "--comment", "same"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(dir.read("a.gif"), gif_with("same"));
}

TEST(TrailingBytes, JsonCountsThem) {
  TempDir dir;
  dir.write("a.gif", gif_with("old"));
  dir.write("b.gif", GifBytes::header().image().trailer().str());
  const BinaryRun run = run_in(dir, {"/i", "--json", "*.gif"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(
      run.out,
      "{\"file\":\"a.gif\",\"version\":\"89a\",\"width\":1,\"height\":1,"
      "\"global_colors\":null,\"images\":1,\"interlaced\":false,"
      "\"comments\":[\"old\"],\"applications\":[],\"truncated\":false,"
      "\"trailing_bytes\":22" +
          kRecordEndOneSmallImage +
          "{\"file\":\"b.gif\",\"version\":\"89a\",\"width\":1,\"height\":1,"
          "\"global_colors\":null,\"images\":1,\"interlaced\":false,"
          "\"comments\":[],\"applications\":[],\"truncated\":false,"
          "\"trailing_bytes\":0" +
          kRecordEndOneSmallImage);
}

/// Standard input that is a regular file is walked twice where it stands,
/// from where its reading began (here after 3 bytes read by dd), as a pipe
/// is through its copy.
TEST(TrailingBytes, JsonOfStandardInputAsAFileOrAPipe) {
  TempDir dir;
  dir.write("a.gif", "xyz" + gif_with("old"));
  const std::string record =
      "{\"file\":\"(stdin)\",\"version\":\"89a\",\"width\":1,"
      "\"height\":1,\"global_colors\":null,\"images\":1,"
      "\"interlaced\":false,\"comments\":[\"old\"],\"applications\":[],"
      "\"truncated\":false,\"trailing_bytes\":22" +
      kRecordEndOneSmallImage;
  const std::string picnote = shell_quote(PICNOTE_BINARY) + " /i --json -";
  const std::string cd = "cd " + shell_quote(dir.path()) + " && ";
  EXPECT_EQ(command_output(cd + "{ dd bs=3 count=1 of=/dev/null 2>/dev/null; " +
                           picnote + "; } <a.gif"),
            record);
  EXPECT_EQ(command_output(cd + "tail -c +4 a.gif | " + picnote), record);
}

}  // namespace
