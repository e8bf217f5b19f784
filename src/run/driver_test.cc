#include "run/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_console.h"
#include "platform/real_disk.h"
#include "run/run_state.h"
#include "support/faulty_disk.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/in_process_run.h"
#include "support/memory_disk.h"
#include "support/temp_dir.h"

namespace {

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
                    ArgsCase{{"my.dir\\*"}, 0, 0, "my.dir\\*.GIF", "", ""},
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
  EXPECT_EQ(rs.tdir.view(), "notes\\");
  EXPECT_EQ(rs.tfile.view(), "*");
  EXPECT_EQ(rs.text.view(), ".TXT");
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

TEST(Driver, ExtraNamesAreRefusedBeforeAnyFileIsOpened) {
  TempDir dir;
  const std::string gif = GifBytes::header().comment("keep").trailer().str();
  dir.write("a.gif", gif);
  dir.write("b.gif", gif);
  dir.write("c.gif", gif);
  ScreenConsole screen;
  FaultyDisk disk;
  int opened = 0;
  disk.on_open_read = [&](std::string_view) { ++opened; };
  EXPECT_EQ(
      run_picnote({"/e", dir.at("a.gif"), dir.at("b.gif"), dir.at("c.gif")},
                  screen, disk),
      2);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(screen.transcript(),
            std::string(kBanner) +
                "picnote: too many names for /e (it reads "
                "2): \"" +
                dir.at("c.gif") +
                "\"; quote wildcard patterns ('*.gif') so that the shell "
                "does not expand them\n");
  EXPECT_EQ(dir.read("b.gif"), gif);
  // Help still wins over everything else on the line.
  ScreenConsole help;
  EXPECT_EQ(run_picnote({"/d", "a", "b", "/h"}, help, disk), 0);
  EXPECT_EQ(help.transcript(), std::string(kBanner) + kHelp);
}

TEST(Driver, EmptyCommandLineShowsBannerAndHelpOnly) {
  ScreenConsole screen;
  RealDisk disk;
  EXPECT_EQ(run_picnote({}, screen, disk), 0);
  EXPECT_EQ(screen.transcript(), std::string(kBanner) + kHelp);
}

TEST(Driver, HelpSwitchAnywhereShowsOnlyTheHelp) {
  TempDir dir;
  dir.write("a.gif", GifBytes::header().trailer().str());
  ScreenConsole screen;
  RealDisk disk;
  EXPECT_EQ(run_picnote({"/i", dir.at("a.gif"), "/?"}, screen, disk), 0);
  EXPECT_EQ(screen.transcript(), std::string(kBanner) + kHelp);
}

TEST(Driver, LongHelpAddsNotesOnNamesAndTheLongOptions) {
  ScreenConsole screen;
  RealDisk disk;
  EXPECT_EQ(run_picnote({"--help"}, screen, disk), 0);
  const std::string head = std::string(kBanner) + kHelp;
  const std::string& out = screen.transcript();
  ASSERT_EQ(out.substr(0, head.size()), head);
  const std::string notes = out.substr(head.size());
  for (const char* word :
       {"exactly as typed", "ambiguous", "'*.gif'", "ends with /",
        "--overwrite", "--in-place", "--comment TEXT", "--comment=TEXT",
        "standard output", "<in.gif >out.gif", "--json", "--recursive",
        "--quiet", "--files-from", "--null", "print0", "-r or"}) {
    EXPECT_NE(notes.find(word), std::string::npos) << word;
  }
  // The last rows on the screen: the notes end in a blank line, every line
  // fits the 80 columns, and they keep the help text's column 10.
  EXPECT_EQ(notes.substr(notes.size() - 2), "\n\n");
  for (std::size_t at = 0, end;
       (end = notes.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 79u) << notes.substr(at, end - at);
  }
  // Each long option starts a line in column 10, the last one at the foot of
  // the screen, above the row the cursor is left on.
  for (const char* start :
       {"\n         --overwrite - ", "\n         --in-place  - ",
        "\n         --comment TEXT, --comment=TEXT\n",
        "\n         -           - ", "\n         --json      - ",
        "\n         -r or --recursive - ", "\n         -q or --quiet - ",
        "\n         --files-from FILE - ", "\n         --progress  - ",
        "\n         -j N or --jobs N - ",
        "\n         --sync      - ", "\n         -p or --preserve - ",
        "\n         --charset=CS - "}) {
    EXPECT_NE(notes.find(start), std::string::npos) << start;
  }
  EXPECT_EQ(screen.line(6).substr(0, 19), "         --progress");
  EXPECT_EQ(screen.line(9).substr(0, 25), "         -j N or --jobs N");
  EXPECT_EQ(screen.line(15).substr(0, 15), "         --sync");
  EXPECT_EQ(screen.line(18).substr(0, 14), "         -p or");
  EXPECT_EQ(screen.line(21).substr(0, 18), "         --charset");
}

TEST(Driver, HelpColumnsLineUp) {
  ScreenConsole screen;
  RealDisk disk;
  run_picnote({"/h"}, screen, disk);
  // Banner on row 3, usage on row 4; every switch in column 10, every dash
  // in column 19, continuation text in column 21.
  EXPECT_EQ(screen.line(6).substr(9, 2), "/c");
  EXPECT_EQ(screen.line(6)[18], '-');
  EXPECT_EQ(screen.line(7).find_first_not_of(' '), 20u);
  EXPECT_EQ(screen.line(19).substr(9, 10), "/h or /? -");
}

TEST(Driver, VersionPrintsTheNameAndVersion) {
  ScreenConsole screen;
  RealDisk disk;
  EXPECT_EQ(run_picnote({"--version"}, screen, disk), 0);
  EXPECT_EQ(screen.transcript(), "PICNOTE V1.0\n");
}

void* no_memory(std::size_t) {
  return nullptr;
}

int allocations_left = 0;
void* memory_for_two(std::size_t size) {
  return allocations_left-- > 0 ? std::malloc(size) : nullptr;
}

TEST(Driver, BufferShortageEndsWithStatusOne) {
  for (int granted : {0, 1, 2}) {
    ScreenConsole screen;
    RealDisk disk;
    allocations_left = granted;
    EXPECT_EQ(
        run_picnote({"/h"}, screen, disk, granted ? memory_for_two : no_memory),
        1);
    EXPECT_EQ(
        screen.transcript(),
        std::string(kBanner) + "Not enough memory to allocate buffer space.\n");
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

TEST(Driver, OverlongNameIsRefusedBeforeAnythingIsOpened) {
  ScreenConsole screen;
  RealDisk disk;
  std::string long_name(300, 'n');
  EXPECT_EQ(run_picnote({"/i", long_name}, screen, disk), 2);
  EXPECT_EQ(screen.transcript(),
            std::string(kBanner) + "Name too long: " + long_name + "\n");
  ScreenConsole screen2;
  std::string long_path = std::string(4094, 'd') + "/x";
  EXPECT_EQ(run_picnote({"/c", "a.gif", long_path}, screen2, disk), 2);
  EXPECT_NE(screen2.transcript().find("Name too long: " + long_path),
            std::string::npos);
}

struct FrameCase {
  std::vector<std::string> args;  // "@" stands for the empty directory
  std::string output;             // "@" likewise
  int status = 0;                 // 1: a search that found nothing
};

class EmptyRunFrameTest : public testing::TestWithParam<FrameCase> {};

std::string with_dir(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, dir);
  }
  return text;
}

TEST_P(EmptyRunFrameTest, PrintsOpeningAndClosingMessages) {
  TempDir dir;
  ScreenConsole screen;
  RealDisk disk;
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) {
    args.push_back(with_dir(arg, dir.path()));
  }
  EXPECT_EQ(run_picnote(args, screen, disk), GetParam().status);
  EXPECT_EQ(screen.transcript(),
            kBanner + with_dir(GetParam().output, dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EmptyRunFrameTest,
    testing::Values(FrameCase{{"@*", "@copy.gif"},
                              "No files found.\n \nDone.\n"},
                    FrameCase{{"/e", "@*"}, "No files found.\n \nDone.\n"},
                    FrameCase{{"/d", "@*"}, "No files found.\nDone.\n"},
                    FrameCase{{"/f", "@*"}, "No files found.\n", 1},
                    FrameCase{{"/i", "@*", "480"},
                              "Searching @*.GIF for 480 No files found.\n"
                              " \n\nFound in 0 of 0 files.\n",
                              1},
                    FrameCase{{"/f", "@*.gif", "x"},
                              "Searching @*.gif for X No files found.\n"
                              " \n\nFound in 0 of 0 files.\n",
                              1}));

TEST(Driver, FindFrameOverwritesFromTheRememberedCursor) {
  // The closing message is placed right after the heading, so its blank
  // covers the first letter of "No files found." on the screen.
  TempDir dir;
  ScreenConsole screen;
  RealDisk disk;
  run_picnote({"/i", dir.at("*"), "480"}, screen, disk);
  EXPECT_EQ(screen.line(4),
            "Searching " + dir.path() + "*.GIF for 480  o files found.");
  EXPECT_EQ(screen.line(6), "Found in 0 of 0 files.");
}

struct StreamCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::string expected_out;
  std::string screen_line;
};

class StreamRun : public testing::TestWithParam<StreamCase> {};

/// The standard streams through the Disk: what goes out, and the screen,
/// which still shows every message.
TEST_P(StreamRun, SendsTheBytesAndShowsTheMessages) {
  const StreamCase& c = GetParam();
  ScreenConsole screen;
  MemoryDisk disk;
  disk.write("a.gif", GifBytes::header()
                          .comment("first")
                          .image()
                          .comment("second")
                          .trailer()
                          .str());
  disk.set_standard_input(c.input);
  EXPECT_EQ(run_picnote(c.args, screen, disk), 0) << screen.screen_text();
  EXPECT_EQ(disk.standard_output(), c.expected_out);
  EXPECT_EQ(screen.line(5), c.screen_line);
  EXPECT_EQ(disk.open_files(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamRun,
    testing::Values(
        StreamCase{"Filter",
                   {"/c", "-", "-", "--comment", "new"},
                   GifBytes::header("87a").comment("x").image().trailer().str(),
                   GifBytes::header().comment("new").image().trailer().str(),
                   "Creating (stdout)"},
        StreamCase{"ExtractTheLastComment",
                   {"/e", "a.gif", "-"},
                   "",
                   "second",
                   "Creating (stdout)"},
        StreamCase{"TextFromStandardInput",
                   {"/c", "a.gif", "-", "-"},
                   "typed\x1A",
                   GifBytes::header().comment("typed").image().trailer().str(),
                   "Creating (stdout)"}),
    [](const testing::TestParamInfo<StreamCase>& info) {
      return info.param.name;
    });

TEST(Driver, InPlaceLeavesAFileWithTheSameBytesAndReplacesTheOthers) {
  ScreenConsole screen;
  MemoryDisk disk;
  const std::string same =
      GifBytes::header().comment("c").image().trailer().str();
  const std::string other = GifBytes::header("87a").image().trailer().str();
  disk.write("same.gif", same);
  disk.write("other.gif", other);
  // Second names show whether each file was replaced or left as it was.
  disk.link("same.gif", "keep/same.gif");
  disk.link("other.gif", "keep/other.gif");
  EXPECT_EQ(
      run_picnote({"/c", "--in-place", "*.gif", "--comment=c"}, screen, disk),
      0)
      << screen.screen_text();
  EXPECT_TRUE(disk.same_file("same.gif", "keep/same.gif"));
  EXPECT_FALSE(disk.same_file("other.gif", "keep/other.gif"));
  EXPECT_EQ(disk.read("other.gif"),
            GifBytes::header().image().comment("c").trailer().str());
  EXPECT_EQ(disk.read("keep/other.gif"), other);
  EXPECT_EQ(disk.read("same.gif"), same);
}

}  // namespace
