#include "gif/metadata_strip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_console.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/in_process_run.h"
#include "support/memory_disk.h"

namespace {

using Bytes = GifBytes::Bytes;

// Holds the answers expected at kMetadata and kAll; kNone needs no field, since it keeps every
// identifier.
struct KeepCase {
  std::string_view identifier;
  bool kept_by_strip;
  bool kept_by_strip_all;
};

TEST(KeepsApplication, ByIdentifierAndLevel) {
  // The last four are near misses of a looping identifier: other case, one character short, one
  // too many, and empty. They are dropped because the comparison is exact.
  const KeepCase cases[] = {
      {"NETSCAPE2.0", true, true},
      {"ANIMEXTS1.0", true, true},
      {"ICCRGBG1012", true, false},
      {"XMP DataXMP", false, false},
      {"MGK8BIM0000", false, false},
      {"netscape2.0", false, false},
      {"NETSCAPE2.", false, false},
      {"NETSCAPE2.0x", false, false},
      {"", false, false},
  };
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(std::string(c.identifier));
    EXPECT_TRUE(keeps_application(c.identifier, MetadataStrip::kNone));
    EXPECT_EQ(keeps_application(c.identifier, MetadataStrip::kMetadata),
              c.kept_by_strip);
    EXPECT_EQ(keeps_application(c.identifier, MetadataStrip::kAll),
              c.kept_by_strip_all);
  }
}

// Expected once in runs over full_source(), which holds an unknown label and a plain text block;
// such a run still returns 0, while kEndOfFile goes with a result of 2.
const std::string kIllegal = "Illegal GIF Extension Block.\n";
const std::string kEndOfFile = " \nEnd of file. Invalid GIF format.\n";

/// An XMP packet with letters beyond ASCII, whose bytes read as size bytes
/// land anywhere in the magic trailer.
const std::string kPacket =
    "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><dc:title>Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC</dc:title></x:xmpmeta><?xpacket end='w'?>";

Bytes bytes(const GifBytes& gif) {
  return gif.bytes();
}

/// Blocks of a full source, one builder each, so that a case's expected
/// copy lists the blocks it keeps.
GifBytes loop() {
  return GifBytes().netscape_loop(0);
}
GifBytes old_comment() {
  return GifBytes().comment("old note");
}
GifBytes xmp() {
  return GifBytes().xmp(kPacket);
}
GifBytes frame_control() {
  return GifBytes().graphic_control();
}
GifBytes icc() {
  // A sub-block holds at most 255 bytes, so 300 bytes of profile need more than one: keeping or
  // dropping it must follow the chain past its first data block.
  return GifBytes().icc_profile(std::string(300, '\x7F'));
}
GifBytes photoshop() {
  return GifBytes().application("MGK8BIM0000", "8BIM resources");
}
GifBytes frame() {
  return GifBytes().image();
}
GifBytes animexts() {
  // The length is given because the last byte is zero: without it the string would end after two
  // bytes.
  return GifBytes().application("ANIMEXTS1.0", std::string("\x01\x05\x00", 3));
}
GifBytes unknown_label() {
  // 0x02 is none of the extension labels GIF89a defines. Stripping looks at application
  // extensions, so this block stays in every expected copy.
  return GifBytes().extension(0x02, "abc");
}
GifBytes plain_text() {
  // Introducer, label and the size byte 0x0C, then the 12 bytes it announces: grid position 0,0,
  // size 8 by 8, cells of 8 by 8 and colours 1 and 0. The text follows as a chain of its own.
  return GifBytes()
      .raw({0x21, 0x01, 0x0C, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0})
      .chain("hi");
}
GifBytes new_comment() {
  return GifBytes().comment("new");
}
const Bytes kTrailer = {0x3B};
// Bytes behind the trailer, which a copy must carry over unchanged.
const Bytes kAppended = to_bytes("appended");

Bytes source_header() {
  return bytes(GifBytes::header("87a", 2, 2, 0x80));
}
/// The header of a copy that holds a comment of the run's own (a strip
/// that writes none keeps source_header).
Bytes copy_header() {
  return bytes(GifBytes::header("89a", 2, 2, 0x80));
}

/// Every kind of block, the metadata among the frames.
Bytes full_source() {
  // One XMP block stands before the first frame and one between the two frames, so stripping has
  // to go on after an image.
  return join({source_header(), bytes(loop()), bytes(old_comment()),
               bytes(xmp()), bytes(frame_control()), bytes(icc()),
               bytes(photoshop()), bytes(frame()), bytes(animexts()),
               bytes(unknown_label()), bytes(plain_text()), bytes(xmp()),
               bytes(frame_control()), bytes(frame()), kTrailer, kAppended});
}

/// A source without a comment, its metadata at the end.
Bytes source_without_comment() {
  return join(
      {source_header(), bytes(loop()), bytes(frame()), bytes(xmp()), kTrailer});
}

// The options follow the file names on the command line. The messages are the screen text between
// the output's name and "Done."; kEndOfFile among them also makes 2 the expected result of the
// run.
struct StripCase {
  const char* name;
  Bytes source;
  std::vector<std::string> options;
  Bytes expected;
  std::string messages;
};

std::vector<StripCase> strip_cases() {
  const Bytes frames_after_strip =
      join({bytes(frame()), bytes(animexts()), bytes(unknown_label()),
            bytes(plain_text()), bytes(frame_control()), bytes(frame()),
            kTrailer, kAppended});
  // --strip=all, the privacy strip, leaves out what follows the trailer.
  const Bytes frames_after_strip_all = join(
      {bytes(frame()), bytes(animexts()), bytes(unknown_label()),
       bytes(plain_text()), bytes(frame_control()), bytes(frame()), kTrailer});
  const Bytes stripped =
      join({source_header(), bytes(loop()), bytes(frame_control()),
            bytes(icc()), bytes(frame()), bytes(animexts()),
            bytes(unknown_label()), bytes(plain_text()), bytes(frame_control()),
            bytes(frame()), kTrailer, kAppended});
  // Without --strip only the comment goes.
  const Bytes full_copy_without_comment =
      join({copy_header(), bytes(loop()), bytes(xmp()), bytes(frame_control()),
            bytes(icc()), bytes(photoshop()), bytes(frame()), bytes(animexts()),
            bytes(unknown_label()), bytes(plain_text()), bytes(xmp()),
            bytes(frame_control()), bytes(frame()), kTrailer, kAppended});
  const Bytes cut_in_identifier = join(
      {source_header(), bytes(frame()), {0x21, 0xFF, 0x0B}, to_bytes("XMP D")});
  Bytes cut_loop = join({source_header(), bytes(frame()), bytes(loop())});
  cut_loop.resize(cut_loop.size() - 3);
  return {
      {"StripKeepsLoopingAndProfile",
       full_source(),
       {"--strip"},
       stripped,
       kIllegal},
      {"StripAllDropsTheProfile",
       full_source(),
       {"--strip=all"},
       join({source_header(), bytes(loop()), bytes(frame_control()),
             frames_after_strip_all}),
       kIllegal},
      {"StripWithCommentInTheOldOnesPlace",
       full_source(),
       {"--strip", "--comment=new"},
       join({copy_header(), bytes(loop()), bytes(new_comment()),
             bytes(frame_control()), bytes(icc()), frames_after_strip}),
       kIllegal},
      {"StripAllWithComment",
       full_source(),
       {"--strip=all", "--comment", "new"},
       join({copy_header(), bytes(loop()), bytes(new_comment()),
             bytes(frame_control()), frames_after_strip_all}),
       kIllegal},
      {"StripWithCommentBeforeTrailerWhenThereWasNone",
       source_without_comment(),
       {"--strip", "--comment=new"},
       join({copy_header(), bytes(loop()), bytes(frame()), bytes(new_comment()),
             kTrailer}),
       ""},
      {"StripWithoutComment",
       source_without_comment(),
       {"--strip"},
       join({source_header(), bytes(loop()), bytes(frame()), kTrailer}),
       ""},
      {"WithoutStripApplicationsStay",
       full_source(),
       {},
       full_copy_without_comment,
       kIllegal},
      {"EmptyAndOddIdentifiersStripped",
       join({source_header(),
             {0x21, 0xFF, 0x00},
             bytes(frame()),
             bytes(GifBytes().application("abc", "data")),
             bytes(frame()),
             kTrailer}),
       {"--strip"},
       join({source_header(), bytes(frame()), bytes(frame()), kTrailer}),
       ""},
      {"NothingToStripIsTheSameBytes",
       join({copy_header(), bytes(loop()), bytes(frame_control()),
             bytes(frame()), kTrailer}),
       {"--strip=all"},
       join({copy_header(), bytes(loop()), bytes(frame_control()),
             bytes(frame()), kTrailer}),
       ""},
      // A GIF87a with nothing to strip is copied as it stands, the bytes
      // after its trailer too (--strip keeps them, as exiftool does).
      {"NothingToStripIn87aIsTheSameBytes",
       join({source_header(), bytes(loop()), bytes(frame()), kTrailer,
             kAppended}),
       {"--strip"},
       join({source_header(), bytes(loop()), bytes(frame()), kTrailer,
             kAppended}),
       ""},
      {"StripAllLeavesOutTheBytesAfterTheTrailer",
       join({source_header(), bytes(frame()), kTrailer, kAppended}),
       {"--strip=all"},
       join({source_header(), bytes(frame()), kTrailer}),
       ""},
      {"EndInsideIdentifier",
       cut_in_identifier,
       {"--strip"},
       join({source_header(), bytes(frame())}),
       kEndOfFile},
      {"EndInsideKeptLoopExtension",
       cut_loop,
       {"--strip"},
       cut_loop,
       kEndOfFile},
  };
}

// Shows a failing case by its name; googletest would otherwise print the bytes of the struct.
void PrintTo(const StripCase& c, std::ostream* os) {
  *os << c.name;
}

class StripCopyTest : public testing::TestWithParam<StripCase> {};

TEST_P(StripCopyTest, WritesExactBytes) {
  const StripCase& c = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  ScreenConsole screen;
  std::vector<std::string> args{"/c", dir.write("src.gif", str(c.source)),
                                dir.at("out.gif")};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const bool ended_early = c.messages.find(kEndOfFile) != std::string::npos;
  EXPECT_EQ(run_picnote(args, screen, disk), ended_early ? 2 : 0);
  EXPECT_EQ(hex(dir.read("out.gif")), hex(c.expected));
  // The whole transcript is compared, so an extra warning fails the case as a missing one does.
  EXPECT_EQ(screen.transcript(), kBanner + " \nCreating " + dir.at("out.gif") +
                                     " " + c.messages + " \nDone.\n");
}

TEST_P(StripCopyTest, InPlaceWritesTheSameBytes) {
  const StripCase& c = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  ScreenConsole screen;
  // No output name is given: the source itself is the file to be replaced.
  std::vector<std::string> args{"/c", "--in-place",
                                dir.write("src.gif", str(c.source))};
  args.insert(args.end(), c.options.begin(), c.options.end());
  // The result is 2 here as well when the source ends early, although the file on the disk stays
  // untouched, its 87a header included.
  const bool ended_early = c.messages.find(kEndOfFile) != std::string::npos;
  EXPECT_EQ(run_picnote(args, screen, disk), ended_early ? 2 : 0);
  // A source that ends before its trailer is kept as it is.
  EXPECT_EQ(hex(dir.read("src.gif")), hex(ended_early ? c.source : c.expected));
}

// The case names become test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Sources, StripCopyTest,
                         testing::ValuesIn(strip_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
