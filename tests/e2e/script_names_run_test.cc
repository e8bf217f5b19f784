// The names quiet runs print for scripts, through the built binary on a
// pipe: each escaped so that it stands for one name only (a backslash
// itself escaped, control bytes and bytes that are no UTF-8 as \xHH), and
// under --print0 its bytes as they are, each ended by a zero byte, for
// xargs -0. One thread and workers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

const std::string kFound =
    GifBytes::header().comment("apple").image().trailer().str();
const std::string kOther =
    GifBytes::header().comment("pear").image().trailer().str();

/// Names that an escape that leaves backslashes alone, or a raw line end,
/// would mix up; in byte order, as the directory search gives them.
const std::vector<std::string> kNames = {
    "bad\\xff.gif",     // a backslash and "xff", typed as such
    "bad\xff.gif",      // the byte 0xFF
    "caf\xc3\xa9.gif",  // UTF-8, shown as it is
    "esc\x1b[2J.gif",   // a terminal's escape sequence
    "line\nend.gif",    // a line end in the name
};
/// Each of kNames as a line of -q /f.
const std::vector<std::string> kShown = {"bad\\\\xff.gif", "bad\\xff.gif",
                                         "caf\xc3\xa9.gif", "esc\\x1b[2J.gif",
                                         "line\\x0aend.gif"};

void fill(const TempDir& dir) {
  for (const std::string& name : kNames) dir.write("d/" + name, kFound);
  dir.write("d/other.gif", kOther);
}

std::string joined(const std::vector<std::string>& names, char end) {
  std::string text;
  for (const std::string& name : names) text += "d/" + name + end;
  return text;
}

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::string out;
};

class ScriptNames : public testing::TestWithParam<Case> {};

TEST_P(ScriptNames, StandForOneNameEach) {
  const Case& c = GetParam();
  for (const char* jobs : {"-j1", "-j8"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    fill(dir);
    dir.write("list", joined(kNames, '\0') + "d/other.gif" + '\0');
    std::vector<std::string> args = c.args;
    args.emplace_back(jobs);
    const BinaryRun run = run_in(dir, args);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.out, c.out) << describe(run);
    EXPECT_EQ(run.err, "") << describe(run);
  }
}

/// The -q /i lines of one file of kFound's size and colours.
std::string info_lines(const std::vector<std::string>& shown) {
  std::string text;
  for (const std::string& name : shown) {
    text += "d/" + name + "\n        89a - 1 X 1, 2 colors noninterlaced" +
            " with Comments\n";
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ScriptNames,
    testing::Values(Case{"FindEscaped",
                         {"-q", "/f", "d/*.gif", "apple"},
                         joined(kShown, '\n')},
                    Case{"FindRaw",
                         {"-q", "/f", "d/*.gif", "apple", "--print0"},
                         joined(kNames, '\0')},
                    Case{"FindListedRaw",
                         {"-q", "/f", "--files-from", "list", "-0", "apple",
                          "--print0"},
                         joined(kNames, '\0')},
                    Case{"InfoEscaped",
                         {"-q", "/i", "d/*.gif"},
                         info_lines(kShown) + info_lines({"other.gif"})},
                    Case{"InfoRawNamesAlone",
                         {"-q", "/i", "d/*.gif", "--print0"},
                         joined(kNames, '\0') + "d/other.gif" + '\0'}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ScriptNames, Print0GoesWithQuietFindAndInfoOnly) {
  TempDir dir;
  fill(dir);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/f", "d/*.gif", "apple", "--print0"},
        std::vector<std::string>{"-q", "/c", "--in-place", "d/*.gif",
                                 "--comment", "x", "--print0"},
        std::vector<std::string>{"-q", "/i", "--json", "d/*.gif",
                                 "--print0"}}) {
    const BinaryRun run = run_in(dir, args);
    EXPECT_EQ(run.exit_status, 2) << describe(run);
    EXPECT_NE(run.err.find("picnote: --print0 ends the names that -q /f and "
                           "-q /i print; it goes with those only\n"),
              std::string::npos)
        << describe(run);
    EXPECT_EQ(dir.read("d/other.gif"), kOther);
  }
}

}  // namespace
