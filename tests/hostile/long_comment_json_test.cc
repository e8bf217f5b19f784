// A comment of 300 MB (and an XMP packet of 100 MB) under --json, through
// the built binary: the record is written as the file is walked, so the
// peak resident set stays under 8 MiB (holding the comment took 1.18 GB),
// from a file and from a pipe.
// The file is written in pieces into a temporary directory and goes with it.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/gif_bytes.h"
#include "support/sanitized_build.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

constexpr long kPeakLimitKib = 8 * 1024;
/// Sub-blocks of 255 bytes: 1,176,471 of them make just over 300 MB.
constexpr long kSubBlocks = 1'176'471;
constexpr char kLastWords[] = "the last words";
/// The end of the records here after trailing_bytes: one 1x1 image and no
/// other fact.
constexpr char kOneSmallFrameAndNoMore[] =
    R"("frames":[{"left":0,"top":0,"width":1,"height":1,"interlaced":false,)"
    R"("local_colors":null,"delay_cs":0,"disposal":0,)"
    R"("transparent_index":null,"user_input":false}],"loop_count":null,)"
    R"("duration_cs":0,"background_index":0,"aspect":0,"xmp":null,)"
    R"("xmp_properties":[],"icc_profile":null,"plain_text":[]})"
    "\n";

/// The GIF: header, one comment of kSubBlocks sub-blocks of 'w' whose last
/// one ends in kLastWords, an image, the trailer.
void write_long_comment_gif(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string head = GifBytes::header().str();
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write("\x21\xFE", 2);
  std::string sub_block = "\xFF" + std::string(255, 'w');
  std::string run;
  for (int i = 0; i < 4096; ++i) run += sub_block;
  long left = kSubBlocks - 1;
  for (; left >= 4096; left -= 4096) {
    out.write(run.data(), static_cast<std::streamsize>(run.size()));
  }
  for (; left > 0; --left) {
    out.write(sub_block.data(), static_cast<std::streamsize>(sub_block.size()));
  }
  std::string last = std::string(255 - sizeof kLastWords + 1, 'w') + kLastWords;
  out.put(static_cast<char>(last.size()));
  out.write(last.data(), static_cast<std::streamsize>(last.size()));
  out.put('\0');
  const std::string tail = GifBytes().image().trailer().str();
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

class LongCommentJson : public testing::Test {
 protected:
  void SetUp() override {
    if (kSanitized) {
      // The sanitizers' shadow memory and quarantine alone pass 8 MiB, and
      // their reads of 300 MB three times over would take minutes.
      GTEST_SKIP() << "the peak is measured without the sanitizers";
    }
    if (!have_tool("/usr/bin/time")) GTEST_SKIP() << "no /usr/bin/time";
    write_long_comment_gif(dir_.at("long.gif"));
  }

  /// Runs the shell line in the temporary directory, picnote's output going
  /// to out.jsonl; returns the peak resident set of picnote in KiB.
  long peak_of(const std::string& input, const std::string& args) {
    const std::string line = "cd " + shell_quote(dir_.path()) + " && " + input +
                             "/usr/bin/time -f %M -o rss " +
                             shell_quote(PICNOTE_BINARY) + " " + args +
                             " >out.jsonl; echo $? >status";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    EXPECT_EQ(dir_.read("status"), "0\n") << args;
    return std::stol("0" + dir_.read("rss"));
  }

  /// The record line, checked by its length, its start and its end.
  void expect_record(const std::string& file) {
    const std::string text_start = "{\"file\":\"" + file +
                                   "\",\"version\":\"89a\",\"width\":1,"
                                   "\"height\":1,\"global_colors\":null,"
                                   "\"images\":1,\"interlaced\":false,"
                                   "\"comments\":[\"www";
    const std::string text_end = std::string("www") + kLastWords +
                                 "\"],\"applications\":[],"
                                 "\"truncated\":false,\"trailing_bytes\":0," +
                                 kOneSmallFrameAndNoMore;
    const std::string out = dir_.at("out.jsonl");
    EXPECT_EQ(command_output("head -c " + std::to_string(text_start.size()) +
                             " " + shell_quote(out)),
              text_start);
    EXPECT_EQ(command_output("tail -c " + std::to_string(text_end.size()) +
                             " " + shell_quote(out)),
              text_end);
    const long comment_bytes = kSubBlocks * 255;
    const long line_bytes =
        static_cast<long>(text_start.size() + text_end.size()) - 6 -
        static_cast<long>(sizeof kLastWords - 1) + comment_bytes;
    EXPECT_EQ(command_output("wc -c <" + shell_quote(out)),
              std::to_string(line_bytes) + "\n");
  }

  TempDir dir_;
};

TEST_F(LongCommentJson, InfoWritesTheRecordInLittleMemory) {
  EXPECT_LT(peak_of("", "/i --json long.gif"), kPeakLimitKib);
  expect_record("long.gif");
}

TEST_F(LongCommentJson, FindSeesTheLastWordsInLittleMemory) {
  EXPECT_LT(peak_of("", "/f --json long.gif 'LAST  WORDS'"), kPeakLimitKib);
  expect_record("long.gif");
}

// With a character set each stretch is converted as it is written: one
// look at the comment, in as little memory.
TEST_F(LongCommentJson, ConvertedByACharsetInLittleMemory) {
  EXPECT_LT(peak_of("", "/f --json --charset=latin1 long.gif 'LAST  WORDS'"),
            kPeakLimitKib);
  expect_record("long.gif");
}

TEST_F(LongCommentJson, StandardInputFromAPipeInLittleMemory) {
  EXPECT_LT(peak_of("cat long.gif | ", "/i --json -"), kPeakLimitKib);
  expect_record("(stdin)");
}

/// Bytes of the long XMP packet: 100 MB of "x" between "<x>" and "</x>".
constexpr long kXmpFill = 100'000'000;

/// The GIF: header, an XMP packet of kXmpFill bytes of 'x' between open
/// and close and its magic trailer, the trailer.
void write_long_xmp_gif(const std::string& path,
                        const std::string& open = "<x>",
                        const std::string& close = "</x>") {
  std::ofstream out(path, std::ios::binary);
  std::string head =
      GifBytes::header().str() + "\x21\xFF\x0BXMP DataXMP" + open;
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  const std::string run(1 << 20, 'x');
  long left = kXmpFill;
  for (; left >= static_cast<long>(run.size());
       left -= static_cast<long>(run.size())) {
    out.write(run.data(), static_cast<std::streamsize>(run.size()));
  }
  out.write(run.data(), left);
  // The tail of an XMP extension with an empty packet: its magic trailer
  // and terminator, then the file's trailer.
  const std::string empty = GifBytes().xmp("").trailer().str();
  const std::string tail = close + empty.substr(14);
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

// The XMP packet is looked at twice as a comment is, its magic trailer held
// back: its record in as little memory.
TEST_F(LongCommentJson, LongXmpPacketInLittleMemory) {
  if (!have_tool("jq")) GTEST_SKIP() << "jq is not installed";
  write_long_xmp_gif(dir_.at("xmp.gif"));
  EXPECT_LT(peak_of("", "/i --json xmp.gif"), kPeakLimitKib);
  const std::string out = shell_quote(dir_.at("out.jsonl"));
  EXPECT_EQ(
      command_output("jq -j '.xmp | \"\\(length) \\(.[0:7]) \\(.[-7:])\\n\"' " +
                     out + "; jq -c .applications " + out),
      std::to_string(kXmpFill + 7) + " <x>xxxx xxx</x>\n" +
          "[\"XMP DataXMP\"]\n");
}

// A property's value of kXmpFill bytes is written, and searched, as it is
// read: in as little memory.
TEST_F(LongCommentJson, LongXmpPropertyInLittleMemory) {
  if (!have_tool("jq")) GTEST_SKIP() << "jq is not installed";
  write_long_xmp_gif(
      dir_.at("xmp.gif"),
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>"
      "<dc:description>",
      std::string(" ") + kLastWords +
          "</dc:description></rdf:Description></rdf:RDF>");
  EXPECT_LT(peak_of("", "/i --json xmp.gif"), kPeakLimitKib);
  const std::string out = shell_quote(dir_.at("out.jsonl"));
  EXPECT_EQ(command_output("jq -c '.xmp_properties | [length, .[0][0], "
                           "(.[0][1] | length), .[0][1][-14:]]' " +
                           out),
            "[1,\"dc:description\"," + std::to_string(kXmpFill + 15) +
                ",\"the last words\"]\n");
  EXPECT_LT(peak_of("", "-q /f xmp.gif 'last words' --search-in=xmp"),
            kPeakLimitKib);
  EXPECT_EQ(dir_.read("out.jsonl"), "xmp.gif\n");
}

/// Images of the many-frames file, each after its graphic control: their
/// facts held would pass the peak limit.
constexpr long kManyFrames = 400'000;

// The frames are written as a second walk meets them, none held.
TEST_F(LongCommentJson, ManyFramesInLittleMemory) {
  {
    std::ofstream out(dir_.at("many.gif"), std::ios::binary);
    const std::string head = GifBytes::header().str();
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    const std::string frame =
        GifBytes().graphic_control(1, false, 2, 7).image().str();
    std::string run;
    for (int i = 0; i < 1000; ++i) run += frame;
    for (long i = 0; i < kManyFrames / 1000; ++i) {
      out.write(run.data(), static_cast<std::streamsize>(run.size()));
    }
    out.put('\x3B');
  }
  EXPECT_LT(peak_of("", "/i --json many.gif"), kPeakLimitKib);
  const std::string out = shell_quote(dir_.at("out.jsonl"));
  const std::string frame =
      R"({"left":0,"top":0,"width":1,"height":1,"interlaced":false,)"
      R"("local_colors":null,"delay_cs":2,"disposal":1,)"
      R"("transparent_index":7,"user_input":false})";
  EXPECT_EQ(
      command_output("grep -o " + shell_quote(frame) + " " + out + " | wc -l"),
      std::to_string(kManyFrames) + "\n");
  const std::string end =
      frame + R"(],"loop_count":null,"duration_cs":800000,)"
              R"("background_index":0,"aspect":0,"xmp":null,)"
              R"("xmp_properties":[],"icc_profile":null,"plain_text":[]})"
              "\n";
  EXPECT_EQ(command_output("tail -c " + std::to_string(end.size()) + " " + out),
            end);
}

}  // namespace
