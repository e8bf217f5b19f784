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

// Covers what happens when a shell expands a wildcard: for /e the second name is the destination,
// so three expanded names would make b.gif the output file. The run must stop with status 2 before
// it reads or writes any of them.
TEST(Driver, ExtraNamesAreRefusedBeforeAnyFileIsOpened) {
  TempDir dir;
  const std::string gif = GifBytes::header().comment("keep").trailer().str();
  dir.write("a.gif", gif);
  dir.write("b.gif", gif);
  dir.write("c.gif", gif);
  ScreenConsole screen;
  FaultyDisk disk;
  int opened = 0;
  // The hook counts attempts to open a file for reading, so zero shows that the line was refused
  // before the source was touched.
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
  // b.gif sits in the destination's place, so unchanged bytes show that it was not overwritten.
  EXPECT_EQ(dir.read("b.gif"), gif);
  // Help still wins over everything else on the line.
  ScreenConsole help;
  // "/d a b" has one name too many and would end with status 2, but the help switch turns the run
  // into a help request with status 0 and no message about names.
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

TEST(Driver, VersionPrintsTheNameAndVersion) {
  ScreenConsole screen;
  RealDisk disk;
  EXPECT_EQ(run_picnote({"--version"}, screen, disk), 0);
  EXPECT_EQ(screen.transcript(), "PICNOTE V1.0\n");
}

// Refuses the very first request.
void* no_memory(std::size_t) {
  return nullptr;
}

// The number of requests memory_for_two may still grant. Allocate is a plain function pointer and
// can carry no state, so the count lives here and must be set before each run.
int allocations_left = 0;
void* memory_for_two(std::size_t size) {
  // The count drops on refused requests as well and goes below zero, so once a request has failed
  // the later ones fail too.
  return allocations_left-- > 0 ? std::malloc(size) : nullptr;
}

// Lets zero, one or two requests succeed, so the failure falls on the first, second or third
// buffer in turn. The line asks for help, yet only the banner and the shortage message appear: the
// buffers are obtained before the help is shown.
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

// The same limits seen through the whole program. 300 letters exceed the 255 of a single name, and
// 4094 letters plus "/x" make a path of 4096 bytes, one more than fits. Both end with status 2,
// and the message repeats the name in full.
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

// Replaces every "@" in text with dir. Each search starts again at the beginning, so dir itself
// must not contain "@", or the loop would not end.
std::string with_dir(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, dir);
  }
  return text;
}

// The new directory is empty, so no pattern can match and the output is just what the command
// prints before and after its files. The directory's path is unknown until the test runs, so it is
// put into both the arguments and the expected text.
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
  // The closing message starts with a blank and two line feeds, which leads from the heading on
  // row 4 to row 6.
  EXPECT_EQ(screen.line(6), "Found in 0 of 0 files.");
}

// One run over the standard streams: the bytes fed in, the exact bytes expected out, and the
// message expected on row 5 of the screen.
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
  // Every row finds this file on the disk, but only those that name a.gif read it. Its two
  // comments let a row show which one is extracted or replaced.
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
  // Counts files still open after the run, so a path that forgets to close one fails here even
  // when the bytes are right.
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

// same.gif already holds what setting the comment "c" would produce, so its result equals its
// input. other.gif has no comment and an older header, so it must change.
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
  // The two names no longer share a file, so the result was put in place as a new file and not
  // written into the old one.
  EXPECT_FALSE(disk.same_file("other.gif", "keep/other.gif"));
  EXPECT_EQ(disk.read("other.gif"),
            GifBytes::header().image().comment("c").trailer().str());
  // The second name still leads to the old bytes, which writing through the shared file would have
  // changed.
  EXPECT_EQ(disk.read("keep/other.gif"), other);
  EXPECT_EQ(disk.read("same.gif"), same);
}

}  // namespace
