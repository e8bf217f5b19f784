#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_console.h"
#include "platform/real_disk.h"
#include "run/driver.h"
#include "run/run_state.h"
#include "support/gif_bytes.h"
#include "support/memory_disk.h"

namespace {

/// The line taken into a run's record, as the driver takes it.
bool check_args(RunState& rs, int argc, const char* const* argv) {
  return ::check_args(line_parts_of(rs), argc, argv);
}

struct ArgsCase {
  std::vector<std::string> args;
  /// The command's number in Command (create 0, extract 1, display 2,
  /// find 3, info 4).
  int command;
  int help;
  std::string source;
  std::string dest;  // the search string for find and info
  std::string text;
};

class CheckArgsTest : public testing::TestWithParam<ArgsCase> {};

TEST_P(CheckArgsTest, FillsCommandAndSlots) {
  const ArgsCase& c = GetParam();
  ScreenConsole screen;
  MemoryDisk disk;
  RunState rs(screen, disk);
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), "picnote");
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  EXPECT_TRUE(check_args(rs, static_cast<int>(argv.size()), argv.data()));
  EXPECT_EQ(static_cast<int>(rs.command), c.command);
  EXPECT_EQ(rs.help, c.help);
  EXPECT_EQ(rs.source_file.view(), c.source);
  const bool searching = c.command == static_cast<int>(Command::kFind) ||
                         c.command == static_cast<int>(Command::kInfo);
  EXPECT_EQ(rs.dest_file.view(), searching ? "" : c.dest);
  EXPECT_EQ(rs.search_text.view(), searching ? c.dest : "");
  EXPECT_EQ(rs.text_file.view(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CheckArgsTest,
    testing::Values(ArgsCase{{"a.gif"}, 0, 0, "a.gif", "", ""},
                    ArgsCase{{"/E", "a.gif"}, 1, 0, "a.gif", "", ""},
                    ArgsCase{{"/e", "x", "/d"}, 2, 0, "x.GIF", "", ""},
                    ArgsCase{{"-f", "pics/*", "hello World"},
                             3,
                             0,
                             "pics/*.GIF",
                             "HELLO WORLD",
                             ""},
                    ArgsCase{{"p", "480x", "/I"}, 4, 0, "p.GIF", "480X", ""},
                    ArgsCase{{"/c", "Pic", "New.Gif", "note.txt"},
                             0,
                             0,
                             "Pic.GIF",
                             "New.Gif",
                             "note.txt"},
                    ArgsCase{{"/x"}, 0, 0, "/x.GIF", "", ""},
                    ArgsCase{{"/cx", "/c"}, 0, 0, "/cx.GIF", "", ""},
                    ArgsCase{{"pic."}, 0, 0, "pic.", "", ""},
                    ArgsCase{{"my.dir/pic"}, 0, 0, "my.dir/pic.GIF", "", ""},
                    ArgsCase{{"my.dir\\*"}, 0, 0, "my.dir/*.GIF", "", ""},
                    ArgsCase{{"a", "b", "c"}, 0, 0, "a.GIF", "b", "c"},
                    ArgsCase{{"/e", "a", "", "b"}, 1, 0, "a.GIF", "b", ""},
                    ArgsCase{
                        {"--overwrite", "a", "--help"}, 0, 1, "a.GIF", "", ""},
                    ArgsCase{{"/?", "a"}, 0, 1, "a.GIF", "", ""},
                    ArgsCase{{"a", "/h", "/i"}, 4, 1, "a.GIF", "", ""},
                    ArgsCase{{"--help"}, 0, 1, "", "", ""},
                    ArgsCase{{"-?", "-e"}, 1, 1, "", "", ""}));

TEST(CheckArgs, SplitsEachNameIntoItsParts) {
  ScreenConsole screen;
  MemoryDisk disk;
  RunState rs(screen, disk);
  const char* argv[] = {"picnote", "C:pics/Sun", "out/*.*", "notes\\*.TXT"};
  ASSERT_TRUE(check_args(rs, 4, argv));
  EXPECT_EQ(rs.sdrive.view(), "C:");
  EXPECT_EQ(rs.sdir.view(), "pics/");
  EXPECT_EQ(rs.sfile.view(), "Sun");
  EXPECT_EQ(rs.sext.view(), "");  // kept as split, before ".GIF" was added
  EXPECT_EQ(rs.source_file.view(), "C:pics/Sun.GIF");
  EXPECT_EQ(rs.ddir.view(), "out/");
  EXPECT_EQ(rs.dfile.view(), "*");
  EXPECT_EQ(rs.dext.view(), ".*");
  EXPECT_EQ(rs.tdir.view(), "notes/");
  EXPECT_EQ(rs.tfile.view(), "*");
  EXPECT_EQ(rs.text.view(), ".TXT");
}

TEST(CheckArgs, TypedBackslashesSeparateUnlessTheNameIsThere) {
  ScreenConsole screen;
  MemoryDisk disk;
  disk.write("a\\b.gif", "GIF89a");
  disk.write("c\\d.GIF", "GIF89a");
  const struct {
    const char* typed;
    const char* held;
  } cases[] = {
      {"a\\b.gif", "a\\b.gif"},
      {"c\\d", "c\\d.GIF"},
      {"a\\x.gif", "a/x.gif"},
      {"up\\x\\..\\*.gif", "up/x/../*.gif"},
  };
  for (const auto& c : cases) {
    RunState rs(screen, disk);
    const char* argv[] = {"picnote", "/c", c.typed, "out\\*.*"};
    ASSERT_TRUE(check_args(rs, 4, argv)) << c.typed;
    EXPECT_EQ(rs.source_file.view(), c.held) << c.typed;
    EXPECT_EQ(rs.dest_file.view(), "out/*.*") << c.typed;
  }
  // The search string is no name: it keeps its backslashes.
  RunState rs(screen, disk);
  const char* argv[] = {"picnote", "/f", "x\\*.gif", "a\\b"};
  ASSERT_TRUE(check_args(rs, 4, argv));
  EXPECT_EQ(rs.source_file.view(), "x/*.gif");
  EXPECT_EQ(rs.search_text.view(), "A\\B");
}

struct ExtraNamesCase {
  std::vector<std::string> args;
  std::string message;  // after "picnote: too many names for "
};

class ExtraNamesTest : public testing::TestWithParam<ExtraNamesCase> {};

TEST_P(ExtraNamesTest, RefusesNamesBeyondWhatTheCommandReads) {
  const ExtraNamesCase& c = GetParam();
  ScreenConsole screen;
  RealDisk disk;
  RunState rs(screen, disk);
  std::vector<const char*> argv{"picnote"};
  for (const std::string& arg : c.args) argv.push_back(arg.c_str());
  EXPECT_FALSE(check_args(rs, static_cast<int>(argv.size()), argv.data()));
  EXPECT_EQ(screen.transcript(),
            "picnote: too many names for " + c.message +
                "; quote wildcard patterns ('*.gif') so that the shell does "
                "not expand them\n");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ExtraNamesTest,
    testing::Values(ExtraNamesCase{{"a.gif", "b.gif", "c.gif", "d.gif"},
                                   "/c (it reads 3): \"d.gif\""},
                    ExtraNamesCase{{"/e", "a.gif", "b.gif", "c.gif", "d.gif"},
                                   "/e (it reads 2): \"c.gif\" \"d.gif\""},
                    ExtraNamesCase{{"-f", "a.gif", "word", "c.gif"},
                                   "/f (it reads 2): \"c.gif\""},
                    ExtraNamesCase{{"/I", "a.gif", "480", "c.gif"},
                                   "/i (it reads 2): \"c.gif\""},
                    ExtraNamesCase{{"a.gif", "b.gif", "/d"},
                                   "/d (it reads 1): \"b.gif\""},
                    ExtraNamesCase{{"/d", "", "b", "", "c", "/e"},
                                   "/e (it reads 2): \"c\""}));

TEST(CheckArgs, TakesAsManyNamesAsTheCommandReads) {
  const std::vector<std::vector<const char*>> lines = {
      {"picnote", "a", "b", "c"},
      {"picnote", "/e", "a", "b"},
      {"picnote", "/f", "a", "b"},
      {"picnote", "/i", "a", "b"},
      {"picnote", "/d", "a"},
      {"picnote", "/d", "a", ""},
      {"picnote", "/e", "a", "", "b", ""},
  };
  for (const auto& argv : lines) {
    ScreenConsole screen;
    RealDisk disk;
    RunState rs(screen, disk);
    EXPECT_TRUE(check_args(rs, static_cast<int>(argv.size()), argv.data()))
        << argv[1];
    EXPECT_EQ(screen.transcript(), "");
  }
}

TEST(CheckArgs, TakesNamesUpToTheFileSystemLimits) {
  ScreenConsole screen;
  RealDisk disk;
  RunState rs(screen, disk);
  std::string with_ext = std::string(251, 'n') + ".gif";     // 255 bytes
  std::string without = std::string(251, 'n');               // + ".GIF" = 255
  std::string path = std::string(4085, 'd') + "/a.gif.gif";  // 4095
  const char* argv[] = {"picnote", with_ext.c_str(), path.c_str()};
  EXPECT_TRUE(check_args(rs, 3, argv));
  EXPECT_EQ(rs.source_file.view(), with_ext);
  EXPECT_EQ(rs.dest_file.view(), path);
  RunState rs2(screen, disk);
  const char* argv2[] = {"picnote", without.c_str()};
  EXPECT_TRUE(check_args(rs2, 2, argv2));
  EXPECT_EQ(rs2.source_file.view(), without + ".GIF");
  RunState rs3(screen, disk);
  std::string one_more = without + "n";
  const char* argv3[] = {"picnote", one_more.c_str()};
  EXPECT_FALSE(check_args(rs3, 2, argv3));
  EXPECT_TRUE(rs3.source_file.empty());
}

/// A search string that names a GIF file is refused as what the shell made
/// of a pattern only on a line whose options were all taken: after a
/// refused option the line's one message is the option's.
TEST(CheckArgs, SearchStringThatIsAGifIsToldOnlyWhenTheOptionsWereTaken) {
  MemoryDisk disk;
  disk.write("a.gif", GifBytes::header().trailer().str());
  disk.write("b.gif", GifBytes::header().trailer().str());
  const std::string as_pattern =
      "picnote: the search string of /i, \"b.gif\", is a GIF file, as when "
      "the shell expands a pattern into names; quote wildcard patterns "
      "('*.gif') so that the shell does not expand them\n";
  const struct {
    std::vector<const char*> argv;
    std::string told;
  } cases[] = {
      {{"picnote", "/i", "a.gif", "b.gif"}, as_pattern},
      {{"picnote", "/i", "a.gif", "b.gif", "--jobs=x"},
       "picnote: --jobs takes the number of files to work on at once, from 0 "
       "(one a core) to 256: x\n"},
      {{"picnote", "/i", "--charset=x", "a.gif", "b.gif"},
       "picnote: unknown character set \"x\"; --charset takes auto, utf-8, "
       "cp437 or latin1\n"},
  };
  for (const auto& c : cases) {
    ScreenConsole screen;
    RunState rs(screen, disk);
    EXPECT_FALSE(
        check_args(rs, static_cast<int>(c.argv.size()), c.argv.data()));
    EXPECT_EQ(screen.transcript(), c.told) << c.argv.back();
  }
}

}  // namespace
