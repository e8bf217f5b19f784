// -n/--dry-run through the built binary: nothing is written (no file, no
// temporary, no time stamp touched), each file gets one line on standard
// output that follows from the copy a real run writes, and the status and
// error lines are those of the real run, on one thread and on eight.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/corpus.h"
#include "support/file_stamps.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

/// Every file of a directory with its bytes and the status that a rewrite
/// or a touch would change.
struct DirState {
  std::map<std::string, std::string> bytes;
  std::map<std::string, struct stat> stats;
};

DirState state_of(const TempDir& dir) {
  DirState state;
  for (const std::string& name : directory_listing(dir.path())) {
    state.bytes[name] = dir.read(name);
    state.stats[name] = stat_of(dir.at(name));
  }
  return state;
}

void expect_untouched(const DirState& before, const DirState& after) {
  EXPECT_EQ(after.bytes, before.bytes);
  for (const auto& [name, st] : before.stats) {
    SCOPED_TRACE(name);
    ASSERT_EQ(after.stats.count(name), 1u);
    const struct stat& now = after.stats.at(name);
    EXPECT_EQ(now.st_ino, st.st_ino);
    EXPECT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    EXPECT_EQ(now.st_ctim.tv_sec, st.st_ctim.tv_sec);
    EXPECT_EQ(now.st_ctim.tv_nsec, st.st_ctim.tv_nsec);
  }
}

struct DryCase {
  std::string name;
  std::map<std::string, std::string> files;
  /// The line after "-q /c"; the dry run adds -n.
  std::vector<std::string> args;
  std::string out;
};

std::string xmp_gif() {
  return GifBytes::header()
      .comment("one")
      .comment("two")
      .comment("three")
      .netscape_loop()
      .xmp("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")
      .image()
      .trailer()
      .str();
}

std::vector<DryCase> dry_cases() {
  const std::string bare = GifBytes::header().image().trailer().str();
  const std::string big_comment(1500, 'c');
  const std::string big = GifBytes::header()
                              .comment(big_comment)
                              .comment("b")
                              .comment("c")
                              .image()
                              .trailer()
                              .str();
  return {
      {"InPlaceOneCommentForThree",
       {{"a.gif", xmp_gif()}},
       {"--in-place", "a.gif", "--comment", "new"},
       "would write a.gif: comments 3 -> 1, 16 bytes less\n"},
      {"StripRemovesTheXmp",
       {{"a.gif", xmp_gif()}},
       {"--in-place", "--strip", "a.gif"},
       "would write a.gif: comments 3 -> 0, XMP removed, 332 bytes less\n"},
      {"ThousandsInTheSize",
       {{"a.gif", big}},
       {"--in-place", "a.gif"},
       "would write a.gif: comments 3 -> 0, 1,519 bytes less\n"},
      {"NothingToChange",
       {{"a.gif", bare}},
       {"--in-place", "a.gif"},
       "a.gif: unchanged\n"},
      {"TheSameCommentAgain",
       {{"a.gif", GifBytes::header().comment("same").image().trailer().str()}},
       {"--in-place", "a.gif", "--comment", "same"},
       "a.gif: unchanged\n"},
      {"Append",
       {{"a.gif", bare}, {"b.gif", xmp_gif()}},
       {"--in-place", "--append", "*.gif", "--comment", "new"},
       "would write a.gif: comments 0 -> 1, 7 bytes more\n"
       "would write b.gif: comments 3 -> 4, 7 bytes more\n"},
      {"XmpReplacedAndWritten",
       {{"a.gif", xmp_gif()}, {"b.gif", bare}, {"meta.xmp", "<x:xmpmeta/>"}},
       {"--in-place", "*.gif", "--xmp", "meta.xmp"},
       "would write a.gif: comments 3 -> 3, XMP replaced, 49 bytes more\n"
       "would write b.gif: comments 0 -> 0, XMP written, 358 bytes more\n"},
      {"ACopyIsAlwaysWritten",
       {{"a.gif", bare}},
       {"a.gif", "b.gif"},
       "would write b.gif: comments 0 -> 0, same size\n"},
      {"AMissingSourceAmongOthers",
       {{"a.gif", xmp_gif()}},
       {"--in-place", "--strip=all", "--files-from", "list"},
       "would write a.gif: comments 3 -> 0, XMP removed, 332 bytes less\n"},
      {"AnExistingDestinationIsKept",
       {{"a.gif", bare}, {"b.gif", bare}},
       {"a.gif", "b.gif", "--comment", "x"},
       ""},
      {"ACutFileIsKept",
       {{"a.gif", GifBytes::header().comment("x").image().str()}},
       {"--in-place", "a.gif"},
       "a.gif: unchanged\n"},
      {"NotAGif", {{"a.gif", "plain text"}}, {"--in-place", "a.gif"}, ""},
  };
}

class DryRun : public testing::TestWithParam<DryCase> {};

// The dry run and the real run see the same files; the dry run leaves its
// directory as it was and says what the real one then did.
TEST_P(DryRun, SaysWhatARealRunDoesAndWritesNothing) {
  const DryCase& c = GetParam();
  TempDir dry;
  TempDir real;
  for (const TempDir* dir : {&dry, &real}) {
    for (const auto& [name, bytes] : c.files) {
      dir->write(name, bytes);
      age(dir->at(name));
    }
    if (c.name == "AMissingSourceAmongOthers") {
      dir->write("list", "a.gif\ngone.gif\n");
      age(dir->at("list"));
    }
  }
  const DirState before = state_of(dry);
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> args = {"-q", "/c", "-n", "-j", jobs};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const BinaryRun run = run_in(dry, args);
    EXPECT_EQ(run.out, c.out) << describe(run);
    expect_untouched(before, state_of(dry));
    if (std::string(jobs) == "1") {
      std::vector<std::string> real_args = {"-q", "/c"};
      real_args.insert(real_args.end(), c.args.begin(), c.args.end());
      const BinaryRun done = run_in(real, real_args);
      EXPECT_EQ(run.exit_status, done.exit_status) << describe(run);
      EXPECT_EQ(run.err, done.err);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DryRun, testing::ValuesIn(dry_cases()),
                         [](const testing::TestParamInfo<DryCase>& info) {
                           return info.param.name;
                         });

/// "N bytes more", "N bytes less", "1 byte ...", "same size", as the dry
/// run's line ends, from the sizes of a real run's file before and after.
std::string size_words(std::size_t before, std::size_t after) {
  if (before == after) return "same size";
  const std::size_t change = after > before ? after - before : before - after;
  std::string digits = std::to_string(change);
  for (std::size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, 1, ',');
  return digits + (change == 1 ? " byte " : " bytes ") +
         (after > before ? "more" : "less");
}

/// The line of each file in a dry run's output, by name.
std::map<std::string, std::string> lines_by_name(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    const std::string_view prefix = "would write ";
    std::string name =
        line.starts_with(prefix) ? line.substr(prefix.size()) : line;
    lines[name.substr(0, name.find(':'))] = line;
  }
  return lines;
}

// Over the corpus, in place, on eight threads and on one: the same lines,
// the files untouched, and each line's size what the real run then wrote.
TEST(DryRunOverCorpus, MatchesTheRealRunFileByFile) {
  const std::vector<std::string> files = corpus_files();
  ASSERT_FALSE(files.empty());
  for (const char* option : {"--strip", "--comment=a caption"}) {
    SCOPED_TRACE(option);
    TempDir dry;
    TempDir real;
    for (const std::string& file : files) {
      const std::string name = fs::path(file).filename().string();
      for (const TempDir* dir : {&dry, &real}) {
        fs::copy_file(file, dir->at(name));
        age(dir->at(name));
      }
    }
    const DirState before = state_of(dry);
    const BinaryRun one =
        run_in(dry, {"-q", "/c", "-n", "--in-place", option, "*.gif", "-j1"});
    const BinaryRun eight =
        run_in(dry, {"-q", "/c", "-n", "--in-place", option, "*.gif", "-j8"});
    expect_untouched(before, state_of(dry));
    EXPECT_EQ(eight.out, one.out);
    EXPECT_EQ(eight.err, one.err);
    EXPECT_EQ(eight.exit_status, one.exit_status);
    const BinaryRun done =
        run_in(real, {"-q", "/c", "--in-place", option, "*.gif"});
    EXPECT_EQ(one.exit_status, done.exit_status) << describe(one);
    EXPECT_EQ(one.err, done.err);
    const std::map<std::string, std::string> lines = lines_by_name(one.out);
    EXPECT_EQ(lines.size(), files.size()) << one.out;
    for (const auto& [name, old_bytes] : before.bytes) {
      SCOPED_TRACE(name);
      ASSERT_EQ(lines.count(name), 1u) << one.out;
      const std::string& line = lines.at(name);
      const std::string now = real.read(name);
      if (now == old_bytes) {
        EXPECT_EQ(line, name + ": unchanged");
      } else {
        EXPECT_TRUE(
            line.ends_with(", " + size_words(old_bytes.size(), now.size())))
            << line;
      }
    }
  }
}

// With "-" as the destination nothing goes to standard output but the line.
TEST(DryRun, ToStandardOutputWritesTheLineThere) {
  TempDir dir;
  const std::string gif =
      GifBytes::header().comment("a").comment("b").image().trailer().str();
  const BinaryRun run =
      run_in(dir, {"-q", "-n", "/c", "-", "-", "--comment", "x"}, gif);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.out, "would write (stdout): comments 2 -> 1, 5 bytes less\n");
  EXPECT_EQ(run.err, "");
  const BinaryRun appended = run_in(
      dir, {"-q", "-n", "/c", "-", "-", "--append", "--comment", "x"}, gif);
  EXPECT_EQ(appended.out,
            "would write (stdout): comments 2 -> 3, 5 bytes more\n");
  EXPECT_EQ(dir.names(), "");
}

TEST(DryRun, GoesWithTheCreateCommandOnly) {
  TempDir dir;
  dir.write("a.gif", GifBytes::header().image().trailer().str());
  const BinaryRun run = run_in(dir, {"-q", "/i", "-n", "a.gif"});
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.err, "picnote: --dry-run goes with /c only\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
