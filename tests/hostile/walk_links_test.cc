// Symbolic links met by a pattern or a walk down a tree: left out, so that
// a link put in an upload folder never leads a run (root's, in place) to a
// file outside it, as find, fd and ripgrep leave them; followed under -L,
// each file and directory then visited once, loops included; a link named
// on the command line followed as it always was. One thread and workers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace {

const std::string kOld =
    GifBytes::header().comment("old").image().trailer().str();
const std::string kNew =
    GifBytes::header().comment("X").image().trailer().str();

/// tree/ with links to a file and a folder inside it and outside it, a
/// link back up (a loop), and outside/ beside it.
void fill(const TempDir& dir) {
  dir.write("tree/a.gif", kOld);
  dir.write("tree/sub/b.gif", kOld);
  dir.write("outside/victim.gif", kOld);
  dir.write("outside/deep.gif", kOld);
  const std::pair<const char*, const char*> links[] = {
      {"a.gif", "tree/to_inside.gif"},
      {"../outside/victim.gif", "tree/to_outside.gif"},
      {"../outside", "tree/to_outdir"},
      {"..", "tree/sub/loop"},
      {"sub", "tree/zz_again"},
  };
  for (const auto& [target, name] : links) {
    ASSERT_EQ(symlink(target, dir.at(name).c_str()), 0) << name;
  }
}

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::string out;
  /// The files rewritten to kNew; the others stay as they were.
  std::vector<std::string> rewritten;
};

class WalkLinks : public testing::TestWithParam<Case> {};

TEST_P(WalkLinks, LeaveTheTreeOnlyWhenAskedTo) {
  const Case& c = GetParam();
  for (const char* jobs : {"-j1", "-j8"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    fill(dir);
    auto expected = tree_snapshot(dir.path());
    for (const std::string& name : c.rewritten) expected[name] = kNew;
    std::vector<std::string> args = c.args;
    args.emplace_back(jobs);
    const BinaryRun run = run_in(dir, args);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.out, c.out) << describe(run);
    EXPECT_EQ(run.err, "") << describe(run);
    EXPECT_EQ(tree_snapshot(dir.path()), expected)
        << describe_tree(tree_snapshot(dir.path()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WalkLinks,
    testing::Values(
        Case{"WalkInPlace",
             {"-q", "-r", "/c", "--in-place", "tree/*.gif", "--comment", "X"},
             "",
             {"tree/a.gif", "tree/sub/b.gif"}},
        Case{"PatternInPlace",
             {"-q", "/c", "--in-place", "tree/*.gif", "--comment", "X"},
             "",
             {"tree/a.gif"}},
        Case{"WalkFind",
             {"-q", "-r", "/f", "tree/*.gif", "old"},
             "tree/a.gif\ntree/sub/b.gif\n",
             {}},
        // Each file and directory once: to_inside.gif is a.gif, the loop
        // and zz_again lead to directories walked already, victim.gif was
        // reached through to_outside.gif.
        Case{"FollowedWalkFind",
             {"-q", "-r", "-L", "/f", "tree/*.gif", "old"},
             "tree/a.gif\ntree/to_outside.gif\ntree/sub/b.gif\n"
             "tree/to_outdir/deep.gif\n",
             {}},
        Case{"FollowedWalkInPlace",
             {"-q", "-r", "--follow", "/c", "--in-place", "tree/*.gif",
              "--comment", "X"},
             "",
             {"tree/a.gif", "tree/sub/b.gif", "outside/victim.gif",
              "outside/deep.gif"}},
        Case{"FollowedPatternFind",
             {"-q", "-L", "/f", "tree/*.gif", "old"},
             "tree/a.gif\ntree/to_outside.gif\n",
             {}},
        Case{
            "NamedLinkIsFollowed",
            {"-q", "/c", "--in-place", "tree/to_outside.gif", "--comment", "X"},
            "",
            {"outside/victim.gif"}},
        Case{"NamedLinkWithoutRegardToCase",
             {"-q", "/f", "tree/TO_OUTSIDE.GIF", "old"},
             "tree/to_outside.gif\n",
             {}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
