// --in-place through the built binary: each source replaced by the copy that
// /c writes into another directory, a source whose copy would be the same
// bytes left untouched (time stamps and inode too), modes kept, hard links
// parted as with sed -i, and the text file never among the replaced.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/corpus.h"
#include "support/file_stamps.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct CorpusCase {
  std::string name;
  /// What follows the names: a comment option, a text file, or nothing.
  std::vector<std::string> comment_args;
};

class InPlaceOverCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(InPlaceOverCorpus, EachFileIsWhatACopyElsewhereIs) {
  const std::vector<std::string> files = corpus_files();
  ASSERT_FALSE(files.empty());
  TempDir dir;
  for (const char* sub : {"in", "out", "ip"}) dir.mkdir(sub);
  dir.write("note.txt", "a note\r\n");
  for (const std::string& file : files) {
    const std::string name = fs::path(file).filename().string();
    fs::copy_file(file, dir.at("in/" + name));
    fs::copy_file(file, dir.at("ip/" + name));
  }
  std::vector<std::string> copy = {"/c", "in/*.gif", "out/*.*"};
  std::vector<std::string> in_place = {"/c", "--in-place", "ip/*.gif"};
  for (const std::string& arg : GetParam().comment_args) {
    copy.push_back(arg);
    in_place.push_back(arg);
  }
  const BinaryRun copied = run_in(dir, copy);
  const BinaryRun replaced = run_in(dir, in_place);
  // Some corpus files end before their trailer: both runs say so.
  EXPECT_EQ(replaced.exit_status, copied.exit_status) << describe(replaced);
  for (const std::string& file : files) {
    const std::string name = fs::path(file).filename().string();
    const bool cut = replaced.err.find("picnote: ip/" + name +
                                       ": ends before its trailer; kept as it"
                                       " is\n") != std::string::npos;
    // A cut source is kept as it was rather than replaced by its copy.
    const std::string expected = dir.read((cut ? "in/" : "out/") + name);
    EXPECT_EQ(dir.read("ip/" + name), expected) << name;
  }
  EXPECT_EQ(dir.names("ip"), dir.names("in")) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Corpus, InPlaceOverCorpus,
                         testing::Values(CorpusCase{"CommentOption",
                                                    {"--comment", "caption"}},
                                         CorpusCase{"TextFile", {"note.txt"}},
                                         CorpusCase{"CommentsDropped", {}}),
                         [](const testing::TestParamInfo<CorpusCase>& info) {
                           return info.param.name;
                         });

struct UntouchedCase {
  std::string name;
  std::string gif;
  std::vector<std::string> args;
};

class InPlaceSameBytes : public testing::TestWithParam<UntouchedCase> {};

TEST_P(InPlaceSameBytes, LeavesTheFileUntouched) {
  const UntouchedCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("a.gif", c.gif);
  age(path);
  const struct stat before = stat_of(path);
  const BinaryRun run = run_in(dir, c.args);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  const struct stat after = stat_of(path);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(dir.read("a.gif"), c.gif);
  EXPECT_EQ(dir.names(), "a.gif");
}

INSTANTIATE_TEST_SUITE_P(
    Unchanged, InPlaceSameBytes,
    testing::Values(
        UntouchedCase{"NoCommentToDrop",
                      GifBytes::header().image().trailer().str(),
                      {"/c", "--in-place", "a.gif"}},
        UntouchedCase{
            "TheSameCommentAgain",
            GifBytes::header().comment("same").image().trailer().str(),
            {"/c", "--in-place", "a.gif", "--comment", "same"}}),
    [](const testing::TestParamInfo<UntouchedCase>& info) {
      return info.param.name;
    });

TEST(InPlace, ReplacedFileKeepsItsModeAndPartsFromItsHardLinks) {
  TempDir dir;
  const std::string old_gif =
      GifBytes::header("87a").comment("old").image().trailer().str();
  const std::string path = dir.write("a.gif", old_gif);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(link(path.c_str(), dir.at("link.gif").c_str()), 0);
  const struct stat before = stat_of(path);
  const BinaryRun run =
      run_in(dir, {"/c", "--in-place", "a.gif", "--comment=new"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(dir.read("a.gif"),
            GifBytes::header().comment("new").image().trailer().str());
  // A new file under the name, as sed -i makes: the other name keeps the
  // old bytes.
  EXPECT_EQ(dir.read("link.gif"), old_gif);
  const struct stat after = stat_of(path);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(dir.names(), "a.gif link.gif");
}

TEST(InPlace, NeverReplacesItsTextFile) {
  TempDir dir;
  const std::string note = "a note\n";
  const std::string a = GifBytes::header().comment("x").image().trailer().str();
  dir.write("a.gif", a);
  dir.write("note.gif", note);
  const BinaryRun run = run_in(dir, {"/c", "--in-place", "*.gif", "note.gif"});
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_NE(run.out.find("WARNING - Cannot overwrite note.gif"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir.read("note.gif"), note);
  EXPECT_EQ(dir.read("a.gif"),
            GifBytes::header().comment(note).image().trailer().str());
}

// Two GIFs, the pattern unquoted: the shell hands over "a.gif b.gif", and
// b.gif would become the comment of a.gif.
TEST(InPlace, RefusesAGifAsItsTextFileBeforeWritingAnything) {
  TempDir dir;
  const std::string a = GifBytes::header().comment("x").image().trailer().str();
  const std::string b =
      GifBytes::header("89a", 1, 1, 0, "gif").image().trailer().str();
  dir.write("a.gif", a);
  dir.write("b.gif", b);
  const BinaryRun run = run_in(dir, {"/c", "--in-place", "a.gif", "b.gif"});
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.err,
            "picnote: b.gif: is a GIF file, not a text file; a wildcard "
            "pattern may have been expanded by the shell (quote it: "
            "'*.gif')\n");
  EXPECT_EQ(dir.read("a.gif"), a);
  EXPECT_EQ(dir.read("b.gif"), b);
  EXPECT_EQ(dir.names(), "a.gif b.gif");
}

TEST(InPlace, KeepsASourceThatEndsBeforeItsTrailer) {
  TempDir dir;
  // A download still under way: its writer goes on into this very inode.
  const std::string cut = GifBytes::header("87a").comment("x").image().str();
  const std::string path = dir.write("cut.gif", cut);
  const struct stat before = stat_of(path);
  const BinaryRun run =
      run_in(dir, {"/c", "--in-place", "cut.gif", "--comment", "y"});
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.err,
            "picnote: cut.gif: ends before its trailer; kept as it is\n");
  EXPECT_EQ(dir.read("cut.gif"), cut);
  EXPECT_EQ(stat_of(path).st_ino, before.st_ino);
  EXPECT_EQ(dir.names(), "cut.gif");
}

}  // namespace
