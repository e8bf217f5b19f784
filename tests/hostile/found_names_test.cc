// Names found in a directory are the bytes of one entry: a backslash, "..",
// a colon or a blank in them never makes a path of them, for the file they
// name nor for the names made from them (copies, text files, the
// directories below a destination), on one thread and on workers.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace {

const std::string kGif =
    GifBytes::header().comment("old").image().trailer().str();
const std::string kCommented =
    GifBytes::header().comment("C").image().trailer().str();
/// A name that, taken as a path with "\" for "/", leads out of up/ into v/.
const std::string kClimber = "x\\..\\..\\v\\a.gif";

/// up/ holds the climbing name, a plain file and a directory whose name
/// climbs too; v/ stands for another user's folder beside it.
void fill(const TempDir& dir) {
  dir.mkdir("up/x");
  dir.write("up/" + kClimber, kGif);
  dir.write("up/y.gif", kGif);
  dir.write("up/C:y.gif", kGif);
  dir.write("up/d\\..\\..\\..\\esc/z.gif", kGif);
  dir.write("v/y.gif", kGif);
  dir.write("v/a.gif", kGif);
}

struct Case {
  std::string name;
  std::vector<std::string> args;
  /// The files the run writes or rewrites, with their bytes; everything
  /// else stays as it was.
  std::map<std::string, std::string> written;
};

class FoundNames : public testing::TestWithParam<Case> {};

TEST_P(FoundNames, AreOneEntryWhateverTheyHold) {
  const Case& c = GetParam();
  for (const char* jobs : {"-j1", "-j8"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    fill(dir);
    std::map<std::string, std::string> expected = tree_snapshot(dir.path());
    for (const auto& [name, bytes] : c.written) {
      // The directories a run makes show in the tree too.
      for (std::size_t slash = name.find('/'); slash != std::string::npos;
           slash = name.find('/', slash + 1)) {
        expected.emplace(name.substr(0, slash), "<directory>");
      }
      expected[name] = bytes;
    }
    std::vector<std::string> args = c.args;
    args.push_back(jobs);
    const BinaryRun run = run_in(dir, args);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(tree_snapshot(dir.path()), expected)
        << describe_tree(tree_snapshot(dir.path()));
  }
}

/// The text file the extract command makes of one comment.
std::string text_of(const std::string& comment) {
  return comment + "\x1a";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FoundNames,
    testing::Values(
        Case{"InPlace",
             {"-q", "/c", "--in-place", "up/*.gif", "--comment", "C"},
             {{"up/" + kClimber, kCommented},
              {"up/y.gif", kCommented},
              {"up/C:y.gif", kCommented}}},
        Case{"InPlaceDownTheTree",
             {"-q", "-r", "/c", "--in-place", "up/*.gif", "--comment", "C"},
             {{"up/" + kClimber, kCommented},
              {"up/y.gif", kCommented},
              {"up/C:y.gif", kCommented},
              {"up/d\\..\\..\\..\\esc/z.gif", kCommented}}},
        Case{"TextFilesBesideTheSources",
             {"-q", "/e", "up/*.gif"},
             {{"up/x\\..\\..\\v\\a.TXT", text_of("old")},
              {"up/y.TXT", text_of("old")},
              {"up/C:y.TXT", text_of("old")}}},
        Case{"CopiesBelowADestinationDirectory",
             {"-q", "-r", "/c", "up/*.gif", "out/*.*", "--comment", "C"},
             {{"out/" + kClimber, kCommented},
              {"out/y.gif", kCommented},
              {"out/C:y.gif", kCommented},
              {"out/d\\..\\..\\..\\esc/z.gif", kCommented}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(FoundNames, ListedNamesAreTheirBytesToo) {
  for (const char* jobs : {"-j1", "-j8"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    fill(dir);
    dir.write("list", "up/" + kClimber + "\nup/C:y.gif\n");
    dir.mkdir("out");
    auto expected = tree_snapshot(dir.path());
    BinaryRun run = run_in(dir, {"-q", "/e", "--files-from", "list", jobs});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    run = run_in(dir, {"-q", "/c", "--files-from", "list", "out/*.*",
                       "--comment", "C", jobs});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    expected["up/x\\..\\..\\v\\a.TXT"] = text_of("old");
    expected["up/C:y.TXT"] = text_of("old");
    expected["out/" + kClimber] = kCommented;
    expected["out/C:y.gif"] = kCommented;
    EXPECT_EQ(tree_snapshot(dir.path()), expected)
        << describe_tree(tree_snapshot(dir.path()));
  }
}

TEST(FoundNames, ATypedBackslashStillSeparatesDirectories) {
  TempDir dir;
  fill(dir);
  const BinaryRun run =
      run_in(dir, {"-q", "/c", "--in-place", "v\\y.gif", "--comment", "C"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(dir.read("v/y.gif"), kCommented);
  EXPECT_EQ(dir.read("up/y.gif"), kGif);
}

}  // namespace
