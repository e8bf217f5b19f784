/*
 * Checks the info command from its arguments to its console output: small GIF files go onto an
 * in-memory disk, the command runs over them, and the text it prints is compared with the expected
 * text. The transcript keeps blanks that the screen text no longer shows, so the layout tests look
 * at both. Two parameterized tables vary the search string and the contents of a single file. The
 * last test fills a run state by hand and calls display_info directly, because it needs values
 * that look left over from an earlier file.
 */
#include "comments/info_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/info.h"
#include "support/gif_bytes.h"
#include "support/memory_disk.h"
#include "support/padded_name.h"
#include "support/scan_run.h"

namespace {

// The colour count comes from the low three bits of the header flags: 0x87 gives 2 << 7 = 256 and
// 0x00 gives 2 << 0 = 2. In an image's flags, 0x40 is the interlace bit.
TEST(Info, FullListingLayout) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write(
      "a.gif",
      GifBytes::header("89a", 640, 480, 0x87).image(0x40).trailer().str());
  dir.write("b.gif", GifBytes::header("87a", 320, 200, 0x00)
                         .comment("hi")
                         .image()
                         .trailer()
                         .str());
  ScreenConsole screen;
  EXPECT_EQ(run_picnote({"/i", dir.at("*.gif")}, screen, disk), 0);
  EXPECT_EQ(screen.transcript(),
            "\n\nPICNOTE V1.0\n" + padded(dir, "a.gif") +
                "\n        89a - 640 X 480, 256 colors interlaced \n" +
                padded(dir, "b.gif") +
                "\n        87a - 320 X 200, 2 colors noninterlaced with "
                "Comments\n");
  // The same run as seen on the screen: the padding after the names, the blank after "interlaced"
  // and the final line feed are gone, so a change in those blanks shows only in the transcript
  // above.
  EXPECT_EQ(screen.screen_text(),
            "\n\nPICNOTE V1.0\n" + dir.at("a.gif") +
                "\n        89a - 640 X 480, 256 colors interlaced\n" +
                dir.at("b.gif") +
                "\n        87a - 320 X 200, 2 colors noninterlaced with "
                "Comments");
}

// The search string 480 is the height of a.gif and the width of b.gif, while 320X200 does not hold
// it, hence 2 of 3 files. Entries found this way leave the size out. b.gif has no image at all and
// is reported as noninterlaced.
TEST(Info, FilteredListingLayout) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("a.gif",
            GifBytes::header("89a", 640, 480, 0x87).image().trailer().str());
  dir.write("b.gif",
            GifBytes::header("89a", 480, 640).comment("x").trailer().str());
  dir.write("c.gif", GifBytes::header("89a", 320, 200).trailer().str());
  ScreenConsole screen;
  EXPECT_EQ(run_picnote({"/i", dir.at("*.gif"), "480"}, screen, disk), 0);
  EXPECT_EQ(screen.screen_text(),
            "\n\nPICNOTE V1.0\nSearching " + dir.at("*.gif") +
                " for 480\nFound in : " + dir.at("a.gif") +
                "\n        89a, 256 colors noninterlaced\n\nFound in : " +
                dir.at("b.gif") +
                "\n        89a, 2 colors noninterlaced with Comments\n\n\n"
                "Found in 2 of 3 files.");
  // On the screen a line holding one blank looks the same as an empty line, so this separator can
  // be checked only in the transcript.
  EXPECT_NE(screen.transcript().find("Found in : " + padded(dir, "a.gif") +
                                     "\n        89a, 256 colors "
                                     "noninterlaced \n \nFound in : "),
            std::string::npos)
      << "entries are separated by a line holding one blank";
}

struct Size {
  std::uint16_t width, height;
};

// One search over several files. The entry found[i] tells whether the file of size sizes[i] is
// expected, so both lists need the same length.
struct FilterCase {
  const char* name;
  std::string search;
  std::vector<Size> sizes;
  std::vector<bool> found;
};

class InfoFilterTest : public testing::TestWithParam<FilterCase> {};

// Each size becomes a file holding only a header and a trailer, named f0.gif, f1.gif and so on,
// since the filter needs nothing but the header's width and height.
TEST_P(InfoFilterTest, FindsTheSearchStringAnywhereInTheSizeText) {
  const FilterCase& c = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  for (std::size_t i = 0; i < c.sizes.size(); ++i) {
    dir.write("f" + std::to_string(i) + ".gif",
              GifBytes::header("89a", c.sizes[i].width, c.sizes[i].height)
                  .trailer()
                  .str());
  }
  ScreenConsole screen;
  run_picnote({"/i", dir.at("*.gif"), c.search}, screen, disk);
  const std::string& out = screen.transcript();
  int found = 0;
  for (std::size_t i = 0; i < c.sizes.size(); ++i) {
    // Looking for the whole "Found in" line, name included, ties each result to its own file; a
    // correct total with the wrong files would still fail.
    const std::string line =
        "Found in : " + padded(dir, "f" + std::to_string(i) + ".gif");
    EXPECT_EQ(out.find(line) != std::string::npos, c.found[i])
        << c.sizes[i].width << "x" << c.sizes[i].height;
    found += c.found[i] ? 1 : 0;
  }
  // The total must agree with the number of true entries in the table, which also covers files
  // that are counted but not listed, or listed but not counted.
  EXPECT_NE(out.find(" \n\nFound in " + std::to_string(found) + " of " +
                     std::to_string(c.sizes.size()) + " files.\n"),
            std::string::npos)
      << out;
}

// The search is a plain substring match on text such as 640X480. So 640X4 is found in 1640X480,
// starting at the second digit, but not in 6400X40, where a 0 stands before the X, nor in 320X640,
// where nothing follows 640. Likewise 5X1 spans the X of 65535X10, and 0X0 misses 10X10 because a
// 1 follows the X. The sizes of 65535 are the largest that 16 bits hold and give the longest text.
INSTANTIATE_TEST_SUITE_P(
    Searches, InfoFilterTest,
    testing::Values(
        FilterCase{"WidthOrHeight",
                   "480",
                   {{640, 480}, {480, 640}, {320, 200}},
                   {true, true, false}},
        FilterCase{
            "WidthXHeightStart",
            "640X4",
            {{640, 480}, {640, 400}, {1640, 480}, {6400, 40}, {320, 640}},
            {true, true, true, false, false}},
        FilterCase{
            "SmallLetterX", "640x4", {{640, 480}, {640, 200}}, {true, false}},
        FilterCase{"FiveDigitWidth",
                   "65535X",
                   {{65535, 10}, {6553, 5}},
                   {true, false}},
        FilterCase{"FiveDigitBoth",
                   "65535X65535",
                   {{65535, 65535}, {65535, 6553}},
                   {true, false}},
        FilterCase{
            "AcrossTheX", "5X1", {{65535, 10}, {10, 65535}}, {true, false}},
        FilterCase{"Zero", "0X0", {{0, 0}, {10, 10}}, {true, false}}),
    [](const auto& info) { return info.param.name; });

// One file's bytes and the line expected under its name. That line ends in a blank unless "with
// Comments" follows.
struct EntryCase {
  const char* name;
  std::string gif;
  std::string second_line;  // with its leading blanks and trailing blank
};

class InfoEntryTest : public testing::TestWithParam<EntryCase> {};

// Names the file without a wildcard and compares the whole transcript, so an extra line or a
// missing blank fails as well as a wrong value.
TEST_P(InfoEntryTest, ShowsVersionSizeColoursInterlaceAndComment) {
  const EntryCase& c = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("a.gif", c.gif);
  ScreenConsole screen;
  run_picnote({"/i", dir.at("a.gif")}, screen, disk);
  EXPECT_EQ(screen.transcript(), "\n\nPICNOTE V1.0\n" + padded(dir, "a.gif") +
                                     "\n" + c.second_line + "\n");
}

// One interlaced image is enough, whether it comes before or after comments or plain images, so a
// later image with 0x00 must not reset the result. Only bit 0x40 counts: 0x80 marks a local colour
// table and stays noninterlaced, while 0xC0 sets both bits. The colour count uses the size bits
// even when no global table is flagged: 0x07 gives 256, and 0x83 gives 2 << 3 = 16. The signature
// is accepted in small letters, and the version is shown as read, even xyz.
INSTANTIATE_TEST_SUITE_P(
    Files, InfoEntryTest,
    testing::Values(
        EntryCase{"Gif87aIsListed",
                  GifBytes::header("87a", 10, 20).image(0x40).trailer().str(),
                  "        87a - 10 X 20, 2 colors interlaced "},
        EntryCase{"CommentBeforeAnInterlacedImage",
                  GifBytes::header().comment("c").image(0x40).trailer().str(),
                  "        89a - 1 X 1, 2 colors interlaced with Comments"},
        EntryCase{"CommentBeforeAPlainImage",
                  GifBytes::header().comment("c").image(0x00).trailer().str(),
                  "        89a - 1 X 1, 2 colors noninterlaced with Comments"},
        EntryCase{"InterlacedImageBeforeTheComment",
                  GifBytes::header()
                      .image(0x00)
                      .image(0x40)
                      .comment("c")
                      .image(0x00)
                      .trailer()
                      .str(),
                  "        89a - 1 X 1, 2 colors interlaced with Comments"},
        EntryCase{"InterlacedImageAfterTheComment",
                  GifBytes::header()
                      .image(0x00)
                      .comment("c")
                      .image(0x40)
                      .trailer()
                      .str(),
                  "        89a - 1 X 1, 2 colors interlaced with Comments"},
        EntryCase{"InterlacedImageAfterTwoComments",
                  GifBytes::header()
                      .comment("c")
                      .comment("d")
                      .image(0x00)
                      .image(0x40)
                      .trailer()
                      .str(),
                  "        89a - 1 X 1, 2 colors interlaced with Comments"},
        EntryCase{"FirstOfTwoImagesInterlaced",
                  GifBytes::header().image(0x40).image(0x80).trailer().str(),
                  "        89a - 1 X 1, 2 colors interlaced "},
        EntryCase{"NoImageInterlaced",
                  GifBytes::header().image(0x80).image(0x00).trailer().str(),
                  "        89a - 1 X 1, 2 colors noninterlaced "},
        EntryCase{"LocalTableAndInterlace",
                  GifBytes::header().image(0xC0).trailer().str(),
                  "        89a - 1 X 1, 2 colors interlaced "},
        EntryCase{"SizeBitsWithoutTable",
                  GifBytes::header("89a", 1, 1, 0x07).trailer().str(),
                  "        89a - 1 X 1, 256 colors noninterlaced "},
        EntryCase{"GlobalTable",
                  GifBytes::header("89a", 1, 1, 0x83).trailer().str(),
                  "        89a - 1 X 1, 16 colors noninterlaced "},
        EntryCase{"LargestSize",
                  GifBytes::header("89a", 65535, 65535).trailer().str(),
                  "        89a - 65535 X 65535, 2 colors noninterlaced "},
        EntryCase{"SignatureInSmallLetters",
                  GifBytes::header("89a", 2, 3, 0, "gif").trailer().str(),
                  "        89a - 2 X 3, 2 colors noninterlaced "},
        EntryCase{"VersionAsRead",
                  GifBytes::header("xyz", 2, 3).trailer().str(),
                  "        xyz - 2 X 3, 2 colors noninterlaced "}),
    [](const auto& info) { return info.param.name; });

// Refused files do not end the run: e.gif still gets its full entry after three of them. In the
// expected text a line holding one blank stands before each refused file, but not before e.gif.
TEST(Info, FilesThatAreNotGifsGetNoEntry) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  const std::string good = GifBytes::header("89a", 7, 8).trailer().str();
  dir.write("a.gif", good);
  dir.write("b.gif", "plain text, not a picture");
  // The signature, version and screen descriptor take 6 + 7 = 13 bytes, so 12 bytes start like a
  // GIF but end one byte short of a full header.
  dir.write("c.gif", good.substr(0, 12));
  dir.write("d.gif", "");
  dir.write("e.gif", good);
  ScreenConsole screen;
  run_picnote({"/i", dir.at("*.gif")}, screen, disk);
  const std::string entry = "\n        89a - 7 X 8, 2 colors noninterlaced \n";
  const std::string refused = " is not recognized as GIF format.\n";
  EXPECT_EQ(screen.transcript(), "\n\nPICNOTE V1.0\n" + padded(dir, "a.gif") +
                                     entry + " \n" + padded(dir, "b.gif") +
                                     refused + " \n" + padded(dir, "c.gif") +
                                     refused + " \n" + padded(dir, "d.gif") +
                                     refused + padded(dir, "e.gif") + entry);
}

// Nothing is written to the directory, so opening gone.gif must fail. Comparing the whole
// transcript proves that the error is the only output and that neither 89a nor 640 X 480 from the
// preset state leaks into it.
TEST(Info, FileThatCannotBeOpenedGetsNoEntry) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  ScreenConsole screen;
  BufferedRunState rs(screen, disk);
  rs.command = Command::kInfo;
  // Values of an earlier file must not be shown for this one.
  rs.version.assign("89a");
  rs.screen_width = 640;
  rs.screen_height = 480;
  rs.source_file.assign(dir.at("gone.gif"));
  display_info(rs);
  EXPECT_EQ(screen.transcript(), "\n\nError opening source GIF file " +
                                     dir.at("gone.gif") +
                                     ": No such file or directory\n");
  // The failure must also be recorded in the run state, not just printed.
  EXPECT_EQ(rs.some_file_failed, 1);
}

}  // namespace
