/*
 * Runs the program's scan commands over small GIFs built byte by byte on an in-memory disk, then
 * checks the screen text, the exit status and the extracted text file. Two parameterized suites
 * feed damaged and oddly ordered files through run_picnote and count the messages in the
 * transcript. The plain tests that follow compare output in more detail, down to the whole screen,
 * and the last one calls the find command on a run state of its own. A disk and its directory
 * belong to one test, so files written in one are not seen in another.
 */
#include "commands/find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gif_bytes.h"
#include "support/memory_disk.h"
#include "support/padded_name.h"
#include "support/scan_run.h"

namespace {

// Must match the text that report_early_end prints. If the wording there changes, cases expecting
// one message fail, while those expecting none no longer check anything.
const char kInvalid[] = "Invalid GIF format.\n";
const char kIllegal[] = "Illegal GIF Extension Block.\n";

/// A sound file whose comment "needle" follows an interlaced image.
std::string sound_gif() {
  // Interlace bit and comment together let /i prove that it walked through both: its line must say
  // "interlaced" and "with Comments".
  return GifBytes::header().image(0x40).comment("needle").trailer().str();
}

// Drops the last bytes of a file. The count must not exceed the file's size, or the unsigned
// difference wraps and substr returns the file whole.
std::string cut(const GifBytes& gif, std::size_t drop) {
  std::string bytes = gif.str();
  return bytes.substr(0, bytes.size() - drop);
}

struct TruncatedCase {
  const char* name;
  std::string bytes;
};

// Each file stops at a different read of the walk. With only a header, the very first
// read_walk_byte fails, before the block loop; a whole image without a trailer fails at the read
// after handle_block; the others end while a block is being handled.
const std::vector<TruncatedCase>& truncated_files() {
  static const std::vector<TruncatedCase> cases = {
      {"InsideImageData",
       cut(GifBytes::header().image(0, std::string(40, 'p')).trailer(), 10)},
      {"InsideImageDescriptor", cut(GifBytes::header().image(), 9)},
      {"InsideComment",
       cut(GifBytes::header().image().comment(std::string(300, 'c')), 20)},
      {"AfterTheCommentLabel", GifBytes::header().raw({0x21, 0xFE}).str()},
      {"AfterAnExtensionLabel", GifBytes::header().raw({0x21, 0xF9}).str()},
      {"AfterABlockWithoutTrailer", GifBytes::header().image().str()},
      {"BeforeTheFirstBlock", GifBytes::header().str()},
  };
  return cases;
}

// One command line: name goes before the source pattern and args behind it. Only /f has something
// there, the word to search for.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;  // after the source pattern
};

class TruncatedTest
    : public testing::TestWithParam<std::tuple<TruncatedCase, CommandCase>> {};

// The broken a.gif and the sound b.gif match one pattern, so both pass through a single run.
// End-of-file state left over from a.gif would show as a second message or as a missing result for
// b.gif.
TEST_P(TruncatedTest, ReportsOnceAndScansTheNextFileInFull) {
  const auto& [file, command] = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("a.gif", file.bytes);
  dir.write("b.gif", sound_gif());
  std::vector<std::string> args{command.name, dir.at("*.gif")};
  args.insert(args.end(), command.args.begin(), command.args.end());
  ScreenConsole screen;
  const int status = run_picnote(args, screen, disk);
  const std::string& out = screen.transcript();
  // Every command walks to the end, past comments too.
  EXPECT_EQ(count_of(out, kInvalid), 1) << out;
  // The early end is told to a script by the status, "Done." or not.
  EXPECT_EQ(status, 2);
  const std::string b = dir.at("b.gif");
  // Wrapped in a string because name is a char pointer, and == on two pointers compares addresses,
  // not text. Each branch then looks for the trace its own command leaves of b.gif; the extracted
  // text closes with a 0x1A byte.
  if (std::string(command.name) == "/e") {
    EXPECT_EQ(dir.read("b.TXT"), "needle\x1a");
  } else if (std::string(command.name) == "/d") {
    EXPECT_NE(out.find("needle"), std::string::npos);
  } else if (std::string(command.name) == "/f") {
    EXPECT_NE(out.find("Found in : " + b), std::string::npos);
  } else {
    EXPECT_NE(out.find(b + std::string(7, ' ') +
                       "\n        89a - 1 X 1, 2 colors interlaced with "
                       "Comments\n"),
              std::string::npos)
        << out;
  }
}

// Seven files times four commands give 28 tests. Test names may hold only letters, digits and
// underscores, so the slash is cut off: "InsideComment" with "/e" becomes InsideComment_e.
INSTANTIATE_TEST_SUITE_P(
    Files, TruncatedTest,
    testing::Combine(testing::ValuesIn(truncated_files()),
                     testing::Values(CommandCase{"/e", {}},
                                     CommandCase{"/d", {}},
                                     CommandCase{"/f", {"needle"}},
                                     CommandCase{"/i", {}})),
    [](const auto& info) {
      std::string command = std::get<1>(info.param).name;
      return std::string(std::get<0>(info.param).name) + "_" +
             command.substr(1);
    });

// A file and what /f must make of it: whether "needle" is found, and how often the
// illegal-extension and early-end messages appear.
struct WalkCase {
  const char* name;
  std::string bytes;
  bool found;
  int illegal;
  int invalid;
};

class WalkTest : public testing::TestWithParam<WalkCase> {};

// The colon in "Found in : " matters: the closing summary also begins with "Found in", as in
// "Found in 1 of 1 files.", and must not count as a hit.
TEST_P(WalkTest, ReachesTheCommentBehindEveryKindOfBlock) {
  const WalkCase& c = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  std::string gif = dir.write("a.gif", c.bytes);
  ScreenConsole screen;
  run_picnote({"/f", gif, "needle"}, screen, disk);
  const std::string& out = screen.transcript();
  EXPECT_EQ(out.find("Found in : ") != std::string::npos, c.found) << out;
  EXPECT_EQ(count_of(out, kIllegal), c.illegal);
  EXPECT_EQ(count_of(out, kInvalid), c.invalid);
}

// A sub-block chain: the size, that many filler bytes, and the zero terminator. For 0x21 that is 1
// + 33 + 1 = 35 bytes.
GifBytes::Bytes chain_of_first_size(std::uint8_t size) {
  GifBytes::Bytes bytes{size};
  bytes.insert(bytes.end(), size, 'd');
  bytes.push_back(0);
  return bytes;
}

// Label 0x02 is none of those handle_extension knows, so the message is printed and the chain
// skipped. The sizes used, 0x21, 0x2C and 0x3B, are also the extension, image and trailer
// introducers: a walk that took the size byte for a block id would go astray, and at 0x3B would
// stop before the comment.
std::string unknown_extension(std::uint8_t first_size) {
  return GifBytes::header()
      .raw({0x21, 0x02})
      .raw(chain_of_first_size(first_size))
      .comment("needle")
      .trailer()
      .str();
}

// Writes the image by hand to control its first size byte: separator, position 0,0, size 1 by 1,
// no flags, then 2 as the LZW minimum code size. Sizes that look like introducers test that image
// data is skipped as a chain.
std::string image_data_of_first_size(std::uint8_t first_size) {
  std::string data(first_size, 'i');
  GifBytes gif = GifBytes::header().raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2});
  // For zero, the terminator below is already the whole chain; writing a size byte here too would
  // leave a second, stray zero.
  if (first_size != 0) gif.raw({first_size}).raw(data);
  return gif.raw({0}).comment("needle").trailer().str();
}

// The counts tell apart how odd bytes are treated. Unknown labels cost one message each, but bare
// chains and stray zeros pass silently. A zero followed by the end of the file is still an early
// end, whereas a leading trailer ends the walk without complaint and leaves the comment behind it
// unread.
INSTANTIATE_TEST_SUITE_P(
    Files, WalkTest,
    testing::Values(
        WalkCase{"UnknownLabelChainOf0x21", unknown_extension(0x21), true, 1,
                 0},
        WalkCase{"UnknownLabelChainOf0x2C", unknown_extension(0x2C), true, 1,
                 0},
        WalkCase{"UnknownLabelChainOf0x3B", unknown_extension(0x3B), true, 1,
                 0},
        WalkCase{"UnknownLabelEmptyChain",
                 GifBytes::header()
                     .raw({0x21, 0x02, 0})
                     .comment("needle")
                     .trailer()
                     .str(),
                 true, 1, 0},
        WalkCase{"ImageDataOf0x21", image_data_of_first_size(0x21), true, 0, 0},
        WalkCase{"ImageDataOf0x2C", image_data_of_first_size(0x2C), true, 0, 0},
        WalkCase{"ImageDataOf0x3B", image_data_of_first_size(0x3B), true, 0, 0},
        WalkCase{"EmptyImageData", image_data_of_first_size(0), true, 0, 0},
        WalkCase{"OtherExtensions",
                 GifBytes::header("89a", 1, 1, 0x81)
                     .graphic_control()
                     .extension(0x01, std::string(12, 't') + "text")
                     .extension(0xFF, "NETSCAPE2.0\x03\x01\x00\x00")
                     .image(0x82)
                     .comment("needle")
                     .trailer()
                     .str(),
                 true, 0, 0},
        WalkCase{"BareChainWhereABlockBelongs",
                 GifBytes::header()
                     .raw({3, 'a', 'b', 'c', 0})
                     .comment("needle")
                     .trailer()
                     .str(),
                 true, 0, 0},
        WalkCase{"ZeroWhereAnIntroducerBelongs",
                 GifBytes::header().raw({0}).comment("needle").trailer().str(),
                 true, 0, 0},
        WalkCase{"ZerosAroundAnImage",
                 GifBytes::header()
                     .raw({0, 0})
                     .image()
                     .raw({0})
                     .comment("needle")
                     .trailer()
                     .str(),
                 true, 0, 0},
        WalkCase{"ZeroThenEnd", GifBytes::header().image().raw({0}).str(),
                 false, 0, 1},
        WalkCase{"TrailerFirst",
                 GifBytes::header().trailer().comment("needle").str(), false, 0,
                 0},
        WalkCase{"Gif87aWithCapitalA",
                 GifBytes::header("87A").comment("needle").trailer().str(),
                 true, 0, 0},
        WalkCase{"SignatureInSmallLetters",
                 GifBytes::header("89a", 1, 1, 0, "gIf")
                     .comment("needle")
                     .trailer()
                     .str(),
                 true, 0, 0}),
    [](const auto& info) { return info.param.name; });

/// Each scan command on image, 00, interlaced image, comment, trailer: the
/// zero byte is passed over, and the second image and the comment are seen.
TEST(Scan, StrayZeroByteIsPassedOver) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  const std::string gif = dir.write("a.gif", GifBytes::header()
                                                 .image()
                                                 .raw({0})
                                                 .image(0x40)
                                                 .comment("after zero")
                                                 .trailer()
                                                 .str());
  const std::string banner = "\n\nPICNOTE V1.0\n";
  // The word "zero" is announced in capitals yet matches "after zero", so case plays no part in
  // the search.
  const struct {
    std::vector<std::string> args;
    std::string screen;
  } cases[] = {
      {{"/i", gif},
       banner + gif +
           "\n        89a - 1 X 1, 2 colors interlaced with Comments"},
      {{"/f", gif, "zero"},
       banner + "Searching " + gif + " for ZERO\nFound in : " + gif +
           "\n\nFound in 1 of 1 files."},
      {{"/e", gif}, banner + "\nCreating " + dir.at("a.TXT") + "\nDone."},
  };
  // These expectations are for screen_text() and have no trailing blanks or final newline, unlike
  // the transcripts compared in the next test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScreenConsole screen;
    EXPECT_EQ(run_picnote(c.args, screen, disk), 0);
    EXPECT_EQ(screen.screen_text(), c.screen);
  }
  EXPECT_EQ(dir.read("a.TXT"), "after zero\x1a");

  // /d waits for a key at the end of the comments, so it needs a screen that answers. The single
  // prompt is asserted before at_keys[0] is read, which would otherwise be out of range.
  PromptRecordingScreen pager;
  EXPECT_EQ(run_picnote({"/d", gif}, pager, disk), 0);
  ASSERT_EQ(pager.at_keys.size(), 1u);
  EXPECT_EQ(pager.at_keys[0][0], "after zero");
}

/// A GIF87a file's comment is shown, extracted and found as a GIF89a
/// file's is: the version is no reason to pass a file over.
TEST(Scan, Gif87aCommentIsShownExtractedAndFound) {
  struct Gif87aCase {
    std::vector<std::string> args;  // the file's name follows args[0]
    std::string transcript_tail;    // after the banner
  };
  MemoryDisk disk;
  MemoryDir dir(disk);
  const std::string gif = dir.write(
      "a.gif",
      GifBytes::header("87a").comment("old note").image().trailer().str());
  const std::vector<Gif87aCase> cases = {
      {{"/d"},
       "old note<End of Comments for a.gif - Press a key>" +
           std::string(58, ' ') + "\nDone.\n"},
      {{"/e"}, " \nCreating " + padded(dir, "a.TXT") + "  \nDone.\n"},
      {{"/f", "NOTE"},
       "Searching " + gif + " for NOTE  \nFound in : " + padded(dir, "a.gif") +
           "  \n\nFound in 1 of 1 files.\n"},
  };
  for (const Gif87aCase& c : cases) {
    // The file name goes in second place: {"/f", "NOTE"} becomes /f, the path, NOTE.
    std::vector<std::string> args = {c.args[0], gif};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    ScreenConsole screen;
    EXPECT_EQ(run_picnote(args, screen, disk), 0) << c.args[0];
    EXPECT_EQ(screen.transcript(), "\n\nPICNOTE V1.0\n" + c.transcript_tail)
        << c.args[0];
  }
  // Left on the shared disk by the /e case above.
  EXPECT_EQ(dir.read("a.TXT"), "old note\x1a");
}

TEST(Scan, NotAGifIsReportedWithItsDisplayName) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  // The signature is right, but three bytes are fewer than a header, so read_whole_header refuses
  // the file on its length alone.
  std::string path = dir.write("a.gif", "GIF");
  ScreenConsole screen;
  EXPECT_EQ(run_picnote({"/f", path, "x"}, screen, disk), 2);
  EXPECT_NE(screen.transcript().find(" \n" + path + std::string(7, ' ') +
                                     " is not recognized as GIF format.\n"),
            std::string::npos);
}

TEST(Scan, MissingFileIsReportedAndMarked) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  ScreenConsole screen;
  // Calling find_comments directly, not through run_picnote, leaves the run state at hand for the
  // check of some_file_failed and keeps the banner out of the transcript.
  BufferedRunState rs(screen, disk);
  rs.command = Command::kFind;
  rs.source_file.assign(dir.at("gone.gif"));
  find_comments(rs);
  EXPECT_EQ(screen.transcript(), "\n\nError opening source GIF file " +
                                     dir.at("gone.gif") +
                                     ": No such file or directory\n");
  EXPECT_EQ(rs.some_file_failed, 1);
}

}  // namespace
