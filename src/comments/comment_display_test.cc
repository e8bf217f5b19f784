#include "comments/comment_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "commands/display.h"
#include "platform/name_split.h"
#include "platform/real_disk.h"
#include "support/faulty_disk.h"
#include "support/gif_bytes.h"
#include "support/memory_disk.h"
#include "support/numbered_lines.h"
#include "support/padded_name.h"
#include "support/scan_run.h"
#include "support/temp_dir.h"

namespace {

const char kEndText[] = "<End of Comments for a.gif - Press a key>";
const char kMoreText[] = "<Comments for: a.gif - Press a key for more...>";
// Thirteen blanks put the prompt at column 14, as a row's string starts at column 1.
const std::string kEndPrompt = std::string(13, ' ') + kEndText;
const std::string kMorePrompt = std::string(13, ' ') + kMoreText;

/// count copies of piece, one after the other.
std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

/// What a row shows from column 14 on, where the prompts stand.
std::string from_column_14(const std::string& row) {
  return row.size() > 13 ? row.substr(13) : "";
}

std::string gif_with_comment(const std::string& text) {
  return GifBytes::header().comment(text).image().trailer().str();
}

/// Runs /d on one GIF holding comment; the run's exit status.
int display_comment(Console& screen, const std::string& comment) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  const std::string gif = dir.write("a.gif", gif_with_comment(comment));
  return run_picnote({"/d", gif}, screen, disk);
}

/// The screen at the first pause of a comment of labelled lines: lines 1
/// to 23 on rows 1 to 23, the prompt on row 24.
std::vector<std::string> first_page() {
  // Element n holds row n + 1, so rows[23] is row 24. Row 25 stays empty because the 23rd line end
  // is still held back.
  std::vector<std::string> rows(25, "");
  for (int row = 1; row <= 23; ++row) rows[row - 1] = label(row);
  rows[23] = kMorePrompt;
  return rows;
}

// ---- The pager on the emulated screen.

struct PagerCase {
  const char* name;
  std::string text;
  std::size_t keys;  // prompts shown: pauses and the end prompt
};

class PagerTest : public testing::TestWithParam<PagerCase> {};

// The number of prompts is the line ends divided by 23, rounded down, plus one for the end prompt:
// 45 line ends give 1 + 1 = 2, and 46 give 2 + 1 = 3. A text that stops at its 23rd line end still
// pauses, because the pause comes before the line end and not before the next line.
TEST_P(PagerTest, PausesBeforeEvery23rdLineEnd) {
  const PagerCase& c = GetParam();
  PromptRecordingScreen screen;
  EXPECT_EQ(display_comment(screen, c.text), 0);
  ASSERT_EQ(screen.at_keys.size(), c.keys);
  for (std::size_t i = 0; i + 1 < c.keys; ++i) {
    EXPECT_EQ(from_column_14(screen.at_keys[i][23]), kMoreText)
        << "pause " << i;
  }
  EXPECT_EQ(from_column_14(screen.at_keys.back()[23]), kEndText);
  EXPECT_EQ(screen.missed_keys(), static_cast<int>(c.keys));
  // The end prompt is erased and leaves the cursor on row 25, where the
  // closing message goes.
  EXPECT_EQ(screen.line(24), "Done.");
}

// 22 and 23 are the two sides of the page limit. LfCr12 holds 12 * 2 = 24 line ends and pauses
// once; LfCr11 holds 22 and shows the end prompt alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, PagerTest,
    testing::Values(PagerCase{"Cr22", numbered_lines(22, "\r\n"), 1},
                    PagerCase{"Cr23", numbered_lines(23, "\r\n"), 2},
                    PagerCase{"Cr45", numbered_lines(45, "\r\n"), 2},
                    PagerCase{"Cr46", numbered_lines(46, "\r\n"), 3},
                    PagerCase{"Lf22", numbered_lines(22, "\n"), 1},
                    PagerCase{"Lf23", numbered_lines(23, "\n"), 2},
                    PagerCase{"Lf60", numbered_lines(60, "\n"), 3},
                    PagerCase{"LoneCr22", numbered_lines(22, "\r"), 1},
                    PagerCase{"LoneCr23", numbered_lines(23, "\r"), 2},
                    // LF then CR is two line ends, not one.
                    PagerCase{"LfCr12", numbered_lines(12, "\n\r"), 2},
                    PagerCase{"LfCr11", numbered_lines(11, "\n\r"), 1},
                    // Blank lines count as lines.
                    PagerCase{"EmptyLines22", repeated("\r\n", 22), 1},
                    PagerCase{"EmptyLines23", repeated("\r\n", 23), 2},
                    PagerCase{"Empty", "", 1}),
    [](const auto& info) { return info.param.name; });

TEST(Pager, ShowsAPageUpToThe23rdCarriageReturnThenTheRest) {
  PromptRecordingScreen screen;
  display_comment(screen, numbered_lines(23, "\r\n"));
  ASSERT_EQ(screen.at_keys.size(), 2u);
  EXPECT_EQ(screen.at_keys[0], first_page())
      << "the 23rd carriage return waits behind the prompt";
  // After the key the prompt is erased from row 24 and the carriage return
  // and line feed follow on row 25, which scrolls the screen by one row.
  std::vector<std::string> end(25, "");
  // One row of scrolling takes label 2 to row 1 and label 23 to row 22. Row 23 is empty because
  // the blanked prompt row moves there.
  for (int row = 1; row <= 22; ++row) end[row - 1] = label(row + 1);
  end[23] = kEndPrompt;
  EXPECT_EQ(screen.at_keys[1], end);
}

struct LineEndCase {
  const char* name;
  std::vector<std::string> ends;  // taken in turn, line after line
};

class PagerLineEndTest : public testing::TestWithParam<LineEndCase> {};

TEST_P(PagerLineEndTest, EveryKindOfLineEndShowsTheSameScreens) {
  std::string text;
  const std::vector<std::string>& ends = GetParam().ends;
  for (int i = 1; i <= 30; ++i) text += label(i) + ends[(i - 1) % ends.size()];
  PromptRecordingScreen screen;
  display_comment(screen, text);
  ASSERT_EQ(screen.at_keys.size(), 2u);
  EXPECT_EQ(screen.at_keys[0], first_page());
  // The erased prompt's newline moves to row 25; the held 23rd line end and
  // the seven lines after it scroll the screen by eight rows.
  std::vector<std::string> end(25, "");
  // Eight rows up, label 9 reaches row 1 and label 23 row 15. Rows 16 and 17 stay empty: they were
  // the blanked prompt row and the row the cursor stood on when the held line end came.
  for (int row = 1; row <= 15; ++row) end[row - 1] = label(row + 8);
  for (int row = 18; row <= 23; ++row) end[row - 1] = label(row + 6);
  // Label 30 shares the prompt's row: its three characters and ten blanks fill the 13 columns
  // before the prompt. Blanking starts at column 14, so the label outlives the prompt.
  end[23] = label(30) + std::string(10, ' ') + kEndText;
  EXPECT_EQ(screen.at_keys[1], end);
  EXPECT_EQ(screen.line(23), label(30));
  EXPECT_EQ(screen.line(24), "Done.");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PagerLineEndTest,
    testing::Values(LineEndCase{"CrLf", {"\r\n"}}, LineEndCase{"Lf", {"\n"}},
                    LineEndCase{"Cr", {"\r"}},
                    LineEndCase{"Mixed", {"\r\n", "\n", "\r"}},
                    LineEndCase{"MixedOtherOrder", {"\r", "\r\n", "\n"}}),
    [](const auto& info) { return info.param.name; });

TEST(Pager, EmptyCommentShowsTheEndPromptOnAClearedScreen) {
  PromptRecordingScreen screen;
  display_comment(screen, "");
  ASSERT_EQ(screen.at_keys.size(), 1u);
  std::vector<std::string> expected(25, "");
  expected[23] = kEndPrompt;
  EXPECT_EQ(screen.at_keys[0], expected);
}

TEST(Pager, ShowsControlBytesOfTheTextInTheirSafeForm) {
  PromptRecordingScreen screen;
  // Sent as it is, this sequence would clear an ANSI screen and wipe the word before it. The
  // escape byte has to arrive as the two characters ^[ instead.
  display_comment(screen, "red\x1b[2Jalert");
  ASSERT_EQ(screen.at_keys.size(), 1u);
  EXPECT_EQ(screen.at_keys[0][0], "red^[[2Jalert");
}

TEST(Pager, ShowsALongCommentToItsEnd) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  std::string lines;
  // Each line has 10 digits and a line end, so the text is 800 * 11 + 7 = 8807 bytes. After 34
  // pages, 782 line ends, 18 are left, too few for another pause.
  for (int i = 0; i < 800; ++i) lines += "0123456789\n";
  lines += "the end";
  std::string gif = dir.write("a.gif", gif_with_comment(lines));
  PromptRecordingScreen screen;
  BufferedRunState rs(screen, disk);
  rs.command = Command::kDisplay;
  rs.source_file.assign(gif);
  rs.source_parts().keep(split_name(gif));
  display_comments(rs);
  // 800 line ends: 34 pages of 23, then the end prompt.
  ASSERT_EQ(screen.at_keys.size(), 35u);
  // 8807 bytes: the last line stands on row 25 below the end prompt.
  const std::vector<std::string>& end = screen.at_keys.back();
  EXPECT_EQ(end[23], "0123456789" + std::string(3, ' ') + kEndText);
  EXPECT_EQ(end[24], "the end");
  EXPECT_EQ(screen.transcript().find("truncated"), std::string::npos);
  // The erased prompt's newline leaves the cursor at the start of row 25, and the pager stores
  // that place before it returns.
  EXPECT_EQ(rs.remembered_x, 1);
  EXPECT_EQ(rs.remembered_y, 25);
}

TEST(Pager, EscAtAPromptIsTakenByThePagerAndTheRunGoesOn) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("a.gif", gif_with_comment("first"));
  dir.write("b.gif", gif_with_comment("second"));
  PromptRecordingScreen screen;
  screen.push_key(27);
  EXPECT_EQ(run_picnote({"/d", dir.at("*.gif")}, screen, disk), 0);
  ASSERT_EQ(screen.at_keys.size(), 2u);
  // The second file's pager came up, so Esc did not end the run; the empty queue shows that the
  // first prompt used the key up and left nothing for a later check.
  EXPECT_EQ(screen.at_keys[1][0], "second");
  EXPECT_EQ(screen.keys_left(), 0u);
  EXPECT_EQ(screen.transcript().find("Interrupted"), std::string::npos);
}

TEST(Pager, PlainOutputGetsTheTextStraightThrough) {
  PlainScreen screen;
  // The comment ends without a line end, so one is added before the closing message. Its CR LF
  // pairs pass unchanged.
  EXPECT_EQ(display_comment(screen, numbered_lines(30, "\r\n") + "esc \x1b[1m"),
            0);
  EXPECT_EQ(screen.wait_for_key_calls(), 0);
  EXPECT_EQ(
      screen.transcript(),
      "\n\nPICNOTE V1.0\n" + numbered_lines(30, "\r\n") + "esc ^[[1m\nDone.\n");
}

// Comments stand on lines of their own, and a line naming the file goes
// before each file's first comment: once for a file of two comments, none
// for a file without.
TEST(Pager, PlainOutputKeepsCommentsOnLinesOfTheirOwnUnderTheirFilesName) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("a.gif", gif_with_comment("first\r\n"));
  dir.write("b.gif", GifBytes::header()
                         .comment("second")
                         .image()
                         .comment("third")
                         .trailer()
                         .str());
  dir.write("c.gif", gif_with_comment(""));
  dir.write("d.gif", GifBytes::header().image().trailer().str());
  PlainScreen screen;
  EXPECT_EQ(run_picnote({"/d", dir.at("*.gif")}, screen, disk), 0);
  EXPECT_EQ(screen.transcript(),
            "\n\nPICNOTE V1.0\n==> pics/a.gif <==\nfirst\r\n"
            "==> pics/b.gif <==\nsecond\nthird\n==> pics/c.gif <==\n\n"
            "Done.\n");
}

// ---- The extract command's text file.

struct ExtractCase {
  const char* name;
  std::string gif;
  std::string text_file;  // "<missing>" when none is written
};

class ExtractTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractTest, WritesTheLastCommentAndCtrlZ) {
  const ExtractCase& c = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  std::string gif = dir.write("a.gif", c.gif);
  ScreenConsole screen;
  EXPECT_EQ(run_picnote({"/e", gif}, screen, disk), 0);
  EXPECT_EQ(hex(dir.read("a.TXT")), hex(c.text_file));
  EXPECT_EQ(dir.read("a.gif"), c.gif) << "the source is left alone";
}

// EndingInCtrlZ ends in two 0x1A bytes because the closing one is added whatever the text ends in.
// LongerCommentFirst would keep a tail of the 5000 bytes if the file were not emptied between
// comments. ZeroByteInside spreads six bytes over sub-blocks of 4 and 2; its expected string is
// given a length of 7, as a bare literal would stop at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Comments, ExtractTest,
    testing::Values(
        ExtractCase{"Text", gif_with_comment("Hello\r\nWorld\t\xff"),
                    "Hello\r\nWorld\t\xff\x1a"},
        ExtractCase{"Empty", gif_with_comment(""), "\x1a"},
        ExtractCase{"EndingInCtrlZ", gif_with_comment("abc\x1a"),
                    "abc\x1a\x1a"},
        ExtractCase{"TwoComments",
                    GifBytes::header()
                        .comment("one")
                        .image()
                        .comment("two")
                        .trailer()
                        .str(),
                    "two\x1a"},
        ExtractCase{"LongerCommentFirst",
                    GifBytes::header()
                        .comment(std::string(5000, 'f'))
                        .image()
                        .comment("2nd")
                        .trailer()
                        .str(),
                    "2nd\x1a"},
        ExtractCase{"ZeroByteInside",
                    GifBytes::header()
                        .raw({0x21, 0xFE})
                        .raw({4, 'a', 'b', 0, 'c', 2, 'd', 'e', 0})
                        .trailer()
                        .str(),
                    std::string("ab\0cde\x1a", 7)},
        ExtractCase{"NoComment", GifBytes::header().image().trailer().str(),
                    "<missing>"},
        ExtractCase{"Gif87a",
                    GifBytes::header("87a").comment("old").trailer().str(),
                    "old\x1a"}),
    [](const auto& info) { return info.param.name; });

TEST(Extract, LongTextIsWrittenWhole) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  std::vector<int> sizes(40, 255);
  sizes.push_back(17);
  std::string gif = dir.write("a.gif", GifBytes::header()
                                           .raw({0x21, 0xFE})
                                           .chain_sizes(sizes, 'z')
                                           .trailer()
                                           .str());
  ScreenConsole screen;
  EXPECT_EQ(run_picnote({"/e", gif}, screen, disk), 0);
  EXPECT_EQ(dir.read("a.TXT"), std::string(40 * 255 + 17, 'z') + "\x1a");
  EXPECT_EQ(screen.transcript().find("truncated"), std::string::npos);
}

/// The faulty disk with a record of what the run did to the files it
/// created.
class CreateRecordingDisk : public FaultyDisk {
 public:
  Handle create(std::string_view name, Handle mode_of) override {
    Handle handle = FaultyDisk::create(name, mode_of);
    events.push_back("create " + std::string(name));
    return handle;
  }
  Handle create_guarded(std::string_view name, Handle mode_of,
                        const ReplaceRule& rule) override {
    Handle handle = FaultyDisk::create_guarded(name, mode_of, rule);
    events.push_back("create " + std::string(name));
    return handle;
  }
  int empty_file(Handle handle) override {
    events.push_back("empty");
    return FaultyDisk::empty_file(handle);
  }
  long write(Handle handle, const void* buffer, std::size_t count) override {
    events.push_back("write " + std::to_string(count));
    return FaultyDisk::write(handle, buffer, count);
  }
  int close(Handle handle) override {
    // The source's close is left out, so that events tell of the text files alone. The handles
    // differ because the text file is created while the source is still open.
    if (handle != shandle_) events.push_back("close");
    return FaultyDisk::close(handle);
  }
  Handle open_read(std::string_view name) override {
    shandle_ = FaultyDisk::open_read(name);
    return shandle_;
  }
  std::vector<std::string> events;

 private:
  Handle shandle_ = -1;
};

TEST(Extract, CreatesTheTextFileOncePerSourceAndClosesItAfterTheWalk) {
  TempDir dir;
  dir.write("a.gif", GifBytes::header()
                         .comment("one")
                         .image()
                         .comment("second")
                         .comment("3")
                         .image()
                         .trailer()
                         .str());
  dir.write("b.gif", gif_with_comment("bee"));
  dir.write("c.gif", GifBytes::header().image().trailer().str());
  ScreenConsole screen;
  CreateRecordingDisk disk;
  EXPECT_EQ(run_picnote({"/e", dir.at("*.gif")}, screen, disk), 0);
  // Each comment is one write for its text and one of a single byte for the closing 0x1A. The file
  // is emptied ahead of the second and third comments, not created again, and is closed before
  // b.TXT is created. c.gif has no comment and adds no event.
  const std::vector<std::string> expected = {"create " + dir.at("a.TXT"),
                                             "write 3",
                                             "write 1",
                                             "empty",
                                             "write 6",
                                             "write 1",
                                             "empty",
                                             "write 1",
                                             "write 1",
                                             "close",
                                             "create " + dir.at("b.TXT"),
                                             "write 3",
                                             "write 1",
                                             "close"};
  EXPECT_EQ(disk.events, expected);
  EXPECT_EQ(dir.read("a.TXT"), "3\x1a");
  EXPECT_EQ(dir.read("b.TXT"), "bee\x1a");
  EXPECT_FALSE(dir.exists("c.TXT"));
}

TEST(Extract, AnnouncesEveryGifFileOfEitherVersion) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("a.gif", GifBytes::header().image().trailer().str());
  dir.write("b.gif", GifBytes::header("87A").comment("x").trailer().str());
  dir.write("c.gif", gif_with_comment("c"));
  ScreenConsole screen;
  run_picnote({"/e", dir.at("*.gif")}, screen, disk);
  // The name is announced whether or not a comment turns up, so a.TXT is named here although it is
  // not created.
  EXPECT_EQ(screen.transcript(),
            "\n\nPICNOTE V1.0\n \nCreating " + padded(dir.path(), "a.TXT") +
                "  \nCreating " + padded(dir.path(), "b.TXT") +
                "  \nCreating " + padded(dir.path(), "c.TXT") + "  \nDone.\n");
  EXPECT_FALSE(dir.exists("a.TXT"));
  EXPECT_EQ(dir.read("b.TXT"), "x\x1a");
  EXPECT_EQ(dir.read("c.TXT"), "c\x1a");
}

struct NamingCase {
  const char* name;
  std::vector<std::string> dest;  // "@" stands for the temporary directory
  std::string written;            // relative to it
};

class ExtractNamingTest : public testing::TestWithParam<NamingCase> {};

TEST_P(ExtractNamingTest, TakesEachMissingPartFromTheSource) {
  const NamingCase& c = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.mkdir("x");
  std::string gif = dir.write("pics/a.gif", gif_with_comment("note"));
  std::vector<std::string> args{"/e", gif};
  for (std::string d : c.dest) {
    if (d[0] == '@') d = dir.path() + d.substr(1);
    args.push_back(d);
  }
  ScreenConsole screen;
  EXPECT_EQ(run_picnote(args, screen, disk), 0);
  EXPECT_EQ(dir.read(c.written), "note\x1a");
  EXPECT_NE(screen.transcript().find(" \nCreating " + dir.path() + c.written),
            std::string::npos)
      << screen.transcript();
}

// A bare OUT keeps the source's directory and gains .TXT, a directory alone keeps the source's
// name, and a star as the name stands for the source's. A star as the extension is not filled in:
// the file is really called a.*.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtractNamingTest,
    testing::Values(NamingCase{"None", {}, "pics/a.TXT"},
                    NamingCase{"NameOnly", {"OUT"}, "pics/OUT.TXT"},
                    NamingCase{"Directory", {"@x/"}, "x/a.TXT"},
                    NamingCase{"StarWithExtension", {"*.DOC"}, "pics/a.DOC"},
                    NamingCase{"DirectoryStarDotStar", {"@x/*.*"}, "x/a.*"}),
    [](const auto& info) { return info.param.name; });

class ExtractGuardTest : public testing::TestWithParam<const char*> {};

TEST_P(ExtractGuardTest, NeverWritesOverTheSource) {
  TempDir dir;
  const std::string original = gif_with_comment("keep me");
  std::string gif = dir.write("a.gif", original);
  // The link is a second name for the source, which a comparison of names alone would not notice.
  ASSERT_EQ(symlink(gif.c_str(), dir.at("link.gif").c_str()), 0);
  std::string dest = GetParam();
  if (dest[0] == '@') dest = dir.path() + dest.substr(1);
  std::string shown = dest[0] == '*' ? dir.path() + "a.gif" : dest;
  ScreenConsole screen;
  RealDisk disk;
  // A refused destination counts as a warning: the run goes on to its closing message and exits
  // with 2.
  EXPECT_EQ(run_picnote({"/e", gif, dest}, screen, disk), 2);
  EXPECT_EQ(dir.read("a.gif"), original);
  const std::string name = padded(dir.path(), shown.substr(dir.path().size()));
  EXPECT_EQ(screen.transcript(), "\n\nPICNOTE V1.0\n \nCreating " + name +
                                     "  \nWARNING - Cannot overwrite " + name +
                                     " \nDone.\n");
}

// The second name differs from the source's in case alone and is refused too, even on a file
// system that would take it for a new file.
INSTANTIATE_TEST_SUITE_P(Destinations, ExtractGuardTest,
                         testing::Values("@a.gif", "@A.GIF", "*.gif",
                                         "@link.gif"));

TEST(Extract, TextFileThatCannotBeCreatedIsReported) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  std::string gif = dir.write("a.gif", gif_with_comment("lost"));
  ScreenConsole screen;
  EXPECT_EQ(run_picnote({"/e", gif, dir.at("nodir/")}, screen, disk), 2);
  // The error gives the path without padding, then the system's reason. Unlike a refused
  // destination, it is not followed by the closing message, though both runs exit with 2.
  EXPECT_EQ(screen.transcript(),
            "\n\nPICNOTE V1.0\n \nCreating " +
                padded(dir.path(), "nodir/a.TXT") +
                " \n\nError opening destination text file " +
                dir.at("nodir/a.TXT") + ": No such file or directory\n");
}

TEST(Extract, FullDiskEndsTheRunWithStatusOne) {
  TempDir dir;
  std::string gif = dir.write("a.gif", gif_with_comment("no room"));
  // /dev/full can be opened but fails writes for lack of space. Linked under the text file's name,
  // it lets the opening succeed and the first write fail.
  ASSERT_EQ(symlink("/dev/full", dir.at("a.TXT").c_str()), 0);
  ScreenConsole screen;
  RealDisk disk;
  EXPECT_EQ(run_picnote({"/e", gif}, screen, disk), 1);
  EXPECT_EQ(screen.transcript(),
            "\n\nPICNOTE V1.0\n \nCreating " + padded(dir.path(), "a.TXT") +
                "  \nError writing " + padded(dir.path(), "a.TXT") +
                "\nDisk is probably full.\n");
}

TEST(Extract, EveryShortWriteEndsTheRunWithStatusOne) {
  for (long failing : {1, 2}) {  // the text, then its 0x1A
    TempDir dir;
    std::string gif = dir.write("a.gif", gif_with_comment("no room"));
    ScreenConsole screen;
    FaultyDisk disk;
    // Write 1 is the comment's 7 bytes and write 2 the closing byte, so both calls of write_text
    // in extract_comment are made to fail.
    disk.fail_nth_write(failing);
    EXPECT_EQ(run_picnote({"/e", gif}, screen, disk), 1) << failing;
    EXPECT_NE(screen.transcript().find(" \nError writing " +
                                       padded(dir.path(), "a.TXT") +
                                       "\nDisk is probably full.\n"),
              std::string::npos)
        << failing;
    EXPECT_EQ(screen.transcript().find("Done."), std::string::npos);
  }
}

TEST(Extract, TextFileReadBackByCreateGivesTheSameComment) {
  std::string text = "First line\r\nSecond line with bytes \x01\x7f\xe9";
  text += std::string(400, '#');  // spans two sub-blocks
  // The length is given so that the zero byte stays in the string. In the text file the comment's
  // own 0x1A is followed by the closing one, and create has to drop just the last.
  std::string zeros("a\0b\x1a", 4);
  std::string long_text;
  for (int i = 0; long_text.size() < 4319; ++i) {
    long_text += "line " + std::to_string(i) + "\r\n";
  }
  long_text.resize(4319);
  for (const std::string& comment : {text, zeros, long_text}) {
    MemoryDisk disk;
    MemoryDir dir(disk);
    const std::string original = gif_with_comment(comment);
    std::string gif = dir.write("a.gif", original);
    ScreenConsole screen;
    ASSERT_EQ(run_picnote({"/e", gif}, screen, disk), 0);
    EXPECT_EQ(dir.read("a.TXT"), comment + "\x1a");
    // The source already holds this comment, so an equal copy also shows that create replaced it
    // and did not add a second.
    ASSERT_EQ(run_picnote({"/c", gif, dir.at("copy.gif"), dir.at("a.TXT")},
                          screen, disk),
              0);
    EXPECT_EQ(hex(dir.read("copy.gif")), hex(original)) << comment.size();
  }
}

}  // namespace
