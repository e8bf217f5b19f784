// The facts of the --json record after trailing_bytes, file by file: each
// small GIF is built byte by byte and its whole line pinned.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_text.h"
#include "gif/record_json.h"
#include "support/gif_bytes.h"
#include "support/memory_reader.h"
#include "support/record_line.h"

namespace {

// Checks the record's frame, loop, timing, XMP, ICC profile and plain-text fields by comparing
// complete output lines, so a field that moves or changes its form fails a case. The table of
// cases goes through record_json_line, each on a MemoryDisk of its own; the second test calls
// write_record_json itself because it passes a character set. Most expected lines are joined from
// shared pieces: line_head, then the frames array, then the closing fields. Nothing adds
// separators between the pieces, so each must carry or omit its comma exactly as its neighbour
// expects.
struct FactsCase {
  const char* name;
  std::string bytes;
  std::string line;  // the line from "frames" on
};

/// What every line of the table starts with up to "frames": the header's
/// screen is 1x1, without a table.
std::string line_head(long images, bool interlaced, const std::string& comments,
                      const std::string& applications, bool truncated) {
  // The result ends with the comma after trailing_bytes, so the text joined to it must begin at
  // "frames". The comments and applications go between their brackets unchanged: the caller passes
  // finished JSON with quotes and commas, and an empty string gives an empty array. Version,
  // screen size and trailing_bytes are fixed, so a file with another header or with bytes after
  // its trailer needs its line written out, as the animated one has.
  return std::string(R"({"file":"a.gif","version":"89a","width":1,"height":1,)"
                     R"("global_colors":null,"images":)") +
         std::to_string(images) +
         ",\"interlaced\":" + (interlaced ? "true" : "false") +
         ",\"comments\":[" + comments + "],\"applications\":[" + applications +
         "],\"truncated\":" + (truncated ? "true" : "false") +
         ",\"trailing_bytes\":0,";
}

/// A frame of 1x1 at 0,0 without its own table.
std::string small_frame(const std::string& control) {
  // The control argument is the JSON of the four fields from delay_cs to user_input, with no comma
  // at either end: the fixed part already ends in one, and the brace closes the object.
  return R"({"left":0,"top":0,"width":1,"height":1,"interlaced":false,)"
         R"("local_colors":null,)" +
         control + "}";
}

// The values of a frame that no graphic control applies to. The transparent index is null and not
// 0, because 0 is a real colour index, as the first frame of ControlOfTheLongestDelay shows.
constexpr const char* kNoControl =
    R"("delay_cs":0,"disposal":0,"transparent_index":null,"user_input":false)";

constexpr const char* kNothingMore =
    R"("loop_count":null,"duration_cs":0,"background_index":0,"aspect":0,)"
    R"("xmp":null,"xmp_properties":[],"icc_profile":null,"plain_text":[]})"
    "\n";

// The bytes run from 1 to 251 and are never 0: the first three are 1, 8 and 15, and at 36 the
// product 252 wraps to 1 and gives 2. A zero would end a chain of sub-blocks, so a walk that takes
// these bytes for lengths cannot stop among them.
std::string ramp_of(std::size_t size) {
  std::string bytes;
  for (std::size_t at = 0; at < size; ++at) {
    bytes += static_cast<char>(at * 7 % 251 + 1);
  }
  return bytes;
}

TEST(RecordFactsJsonTest, EveryFactOfASmallFile) {
  // A screen of 10x8 with a table of 2, background index 3, aspect 49.
  GifBytes animated;
  animated.raw("GIF89a").raw({10, 0, 8, 0, 0x80, 3, 49, 0, 0, 0, 9, 9, 9});
  animated.netscape_loop(3)
      .graphic_control(2, true, 7, 5)
      .image_at(2, 3, 4, 5, 0x81)
      .graphic_control(1, false, 10, -1)
      .graphic_control(3, false, 20, 255)
      .image_at(258, 1, 10, 8, 0x40)
      .icc_profile(std::string(300, 'p'))
      .xmp("<x:xmpmeta>h\xc3\xa9llo</x:xmpmeta>\n")
      .plain_text("Hello")
      .comment("c")
      .plain_text(std::string(300, 't'))
      .graphic_control(0, false, 50, 0)
      .trailer();
  const std::string animated_line =
      R"({"file":"a.gif","version":"89a","width":10,"height":8,)"
      R"("global_colors":2,"images":2,"interlaced":true,"comments":["c"],)"
      R"("applications":["NETSCAPE2.0","ICCRGBG1012","XMP DataXMP"],)"
      R"("truncated":false,"trailing_bytes":0,)"
      R"("frames":[{"left":2,"top":3,"width":4,"height":5,"interlaced":false,)"
      R"("local_colors":4,"delay_cs":7,"disposal":2,"transparent_index":5,)"
      R"("user_input":true},)"
      R"({"left":258,"top":1,"width":10,"height":8,"interlaced":true,)"
      R"("local_colors":null,"delay_cs":20,"disposal":3,)"
      R"("transparent_index":255,"user_input":false}],)"
      R"("loop_count":3,"duration_cs":27,"background_index":3,"aspect":49,)"
      "\"xmp\":\"<x:xmpmeta>h\xc3\xa9llo</x:xmpmeta>\\n\","
      R"("xmp_properties":null,"icc_profile":300,"plain_text":["Hello",")" +
      std::string(300, 't') + "\"]}\n";

  const std::vector<FactsCase> cases = {
      {"Animated", animated.str(), animated_line},
      {"NoExtensions", GifBytes::header().image().trailer().str(),
       line_head(1, false, "", "", false) + R"("frames":[)" +
           small_frame(kNoControl) + "]," + kNothingMore},
      {"NoImages", GifBytes::header().trailer().str(),
       line_head(0, false, "", "", false) + R"("frames":[],)" + kNothingMore},
      {"LoopsForever",
       GifBytes::header().netscape_loop(0).image().trailer().str(),
       line_head(1, false, "", R"("NETSCAPE2.0")", false) + R"("frames":[)" +
           small_frame(kNoControl) + "]," +
           R"("loop_count":0,"duration_cs":0,"background_index":0,)"
           R"("aspect":0,"xmp":null,)"
           R"("xmp_properties":[],"icc_profile":null,"plain_text":[]})"
           "\n"},
      // The last looping block that has the form counts, as in exiftool,
      // gifsicle and Pillow; one of another size or id does not.
      {"LoopsOfTheLastLoopingBlock",
       GifBytes::header()
           .application("NETSCAPE2.0", std::string("\x02\x05\x00", 3))
           .application("NETSCAPE2.0", std::string("\x01\x05\x00\x00", 4))
           .application("ANIMEXTS1.0", std::string("\x01\x2c\x01", 3))
           .netscape_loop(9)
           .trailer()
           .str(),
       line_head(0, false, "",
                 R"("NETSCAPE2.0","NETSCAPE2.0","ANIMEXTS1.0","NETSCAPE2.0")",
                 false) +
           R"("frames":[],"loop_count":9,"duration_cs":0,)"
           R"("background_index":0,"aspect":0,"xmp":null,)"
           R"("xmp_properties":[],"icc_profile":null,)"
           R"("plain_text":[]})"
           "\n"},
      // A looping block of another id after the last one that has the
      // form leaves its count.
      {"LoopsOfTheLastBlockThatHasTheForm",
       GifBytes::header()
           .netscape_loop(4)
           .application("NETSCAPE2.0", std::string("\x02\x05\x00", 3))
           .trailer()
           .str(),
       line_head(0, false, "", R"("NETSCAPE2.0","NETSCAPE2.0")", false) +
           R"("frames":[],"loop_count":4,"duration_cs":0,)"
           R"("background_index":0,"aspect":0,"xmp":null,)"
           R"("xmp_properties":[],"icc_profile":null,)"
           R"("plain_text":[]})"
           "\n"},
      // A control without an image after it changes no frame; one of
      // another size is passed over.
      {"ControlsApplyToTheNextImageOnly",
       GifBytes::header()
           .image()
           .raw({0x21, 0xF9, 0x05, 0x1D, 0x09, 0x00, 0x01, 0x00, 0x00})
           .image()
           .graphic_control(4, false, 65535, 0)
           .trailer()
           .str(),
       line_head(2, false, "", "", false) + R"("frames":[)" +
           small_frame(kNoControl) + "," + small_frame(kNoControl) + "]," +
           kNothingMore},
      {"ControlOfTheLongestDelay",
       GifBytes::header()
           .graphic_control(7, true, 65535, 0)
           .image()
           .graphic_control(0, false, 65535, -1)
           .image()
           .trailer()
           .str(),
       line_head(2, false, "", "", false) + R"("frames":[)" +
           small_frame(R"("delay_cs":65535,"disposal":7,)"
                       R"("transparent_index":0,"user_input":true)") +
           "," +
           small_frame(R"("delay_cs":65535,"disposal":0,)"
                       R"("transparent_index":null,"user_input":false)") +
           R"(],"loop_count":null,"duration_cs":131070,"background_index":0,)"
           R"("aspect":0,"xmp":null,)"
           R"("xmp_properties":[],"icc_profile":null,"plain_text":[]})"
           "\n"},
      // An XMP packet long enough that the walk of its bytes as sub-blocks
      // lands inside the magic trailer, and not UTF-8: base64.
      {"XmpNotUtf8",
       GifBytes::header().xmp("\xff" + ramp_of(4999)).trailer().str(),
       line_head(0, false, "", R"("XMP DataXMP")", false) +
           R"("frames":[],"loop_count":null,"duration_cs":0,)"
           R"("background_index":0,"aspect":0,"xmp":"base64:)" +
           [] {
             std::string value;
             append_base64(value, "\xff" + ramp_of(4999));
             return value;
           }() +
           R"(","xmp_properties":null,"icc_profile":null,"plain_text":[]})"
           "\n"},
      {"XmpBeginningWithTheMark",
       GifBytes::header().xmp("base64:x").trailer().str(),
       line_head(0, false, "", R"("XMP DataXMP")", false) +
           R"("frames":[],"loop_count":null,"duration_cs":0,)"
           R"("background_index":0,"aspect":0,"xmp":"base64:YmFzZTY0Ong=",)"
           R"("xmp_properties":null,"icc_profile":null,"plain_text":[]})"
           "\n"},
      // Of two packets, the first; a packet without its trailer is all its
      // bytes.
      {"FirstXmpWithoutTrailer",
       GifBytes::header()
           .application("XMP DataXMP", "ab")
           .xmp("second")
           .trailer()
           .str(),
       line_head(0, false, "", R"("XMP DataXMP","XMP DataXMP")", false) +
           R"("frames":[],"loop_count":null,"duration_cs":0,)"
           R"("background_index":0,"aspect":0,"xmp":"\u0002ab",)"
           R"("xmp_properties":null,"icc_profile":null,"plain_text":[]})"
           "\n"},
      {"XmpCutShort",
       GifBytes::header().raw({0x21, 0xFF, 0x0B}).raw("XMP DataXMP<abc").str(),
       line_head(0, false, "", R"("XMP DataXMP")", true) +
           R"("frames":[],"loop_count":null,"duration_cs":0,)"
           R"("background_index":0,"aspect":0,"xmp":"<abc",)"
           R"("xmp_properties":null,"icc_profile":null,"plain_text":[]})"
           "\n"},
      // The first ICC profile counts, all its sub-blocks; an empty one is 0.
      {"IccProfiles",
       GifBytes::header()
           .icc_profile(std::string(600, 'i'))
           .icc_profile("xy")
           .trailer()
           .str(),
       line_head(0, false, "", R"("ICCRGBG1012","ICCRGBG1012")", false) +
           R"("frames":[],"loop_count":null,"duration_cs":0,)"
           R"("background_index":0,"aspect":0,"xmp":null,)"
           R"("xmp_properties":[],"icc_profile":600,)"
           R"("plain_text":[]})"
           "\n"},
      {"EmptyIccProfile", GifBytes::header().icc_profile("").trailer().str(),
       line_head(0, false, "", R"("ICCRGBG1012")", false) +
           R"("frames":[],"loop_count":null,"duration_cs":0,)"
           R"("background_index":0,"aspect":0,"xmp":null,)"
           R"("xmp_properties":[],"icc_profile":0,)"
           R"("plain_text":[]})"
           "\n"},
      // Plain texts as comments are written; one that ends where its grid
      // header should be, or after it, is empty.
      {"PlainTexts",
       GifBytes::header()
           .plain_text("caf\xe9")
           .raw({0x21, 0x01, 0x00})
           .plain_text("")
           .plain_text("line\n")
           .trailer()
           .str(),
       line_head(0, false, "", "", false) +
           R"("frames":[],"loop_count":null,"duration_cs":0,)"
           R"("background_index":0,"aspect":0,"xmp":null,)"
           R"("xmp_properties":[],"icc_profile":null,)"
           R"("plain_text":["base64:Y2Fm6Q==","","","line\n"]})"
           "\n"},
      {"ImageDescriptorCutShort",
       GifBytes::header()
           .graphic_control(1, false, 4, -1)
           .raw({0x2C, 5, 0, 6})
           .str(),
       line_head(1, false, "", "", true) +
           R"("frames":[{"left":5,"top":6,"width":0,"height":0,)"
           R"("interlaced":false,"local_colors":null,"delay_cs":4,)"
           R"("disposal":1,"transparent_index":null,"user_input":false}],)"
           R"("loop_count":null,"duration_cs":4,"background_index":0,)"
           R"("aspect":0,"xmp":null,)"
           R"("xmp_properties":[],"icc_profile":null,"plain_text":[]})"
           "\n"},
  };
  for (const FactsCase& c : cases) {
    MemoryReader disk;
    disk.write("a.gif", c.bytes);
    EXPECT_EQ(record_json_line(disk, "a.gif"), c.line) << c.name;
    EXPECT_EQ(disk.open_files(), 0u);
  }
}

// With a character set the plain texts are converted as the comments are;
// the XMP packet, UTF-8 by its definition, is not.
TEST(RecordFactsJsonTest, CharsetConvertsPlainTextsAsComments) {
  MemoryReader disk;
  disk.write("a.gif", GifBytes::header()
                          .comment("caf\xe9")
                          .plain_text("\xc0 la")
                          .xmp("\xe9")
                          .trailer()
                          .str());
  std::string line;
  EveryRecord every;
  const Handle source = disk.open_read("a.gif");
  const RecordOutcome outcome = write_record_json(
      disk, source, "a.gif", every,
      [&](std::string_view part) { line += part; }, Charset::kLatin1);
  disk.close(source);
  EXPECT_EQ(outcome.second_look.reason(), "");
  EXPECT_EQ(line,
            line_head(0, false, "\"caf\xc3\xa9\"", "\"XMP DataXMP\"", false) +
                R"("frames":[],"loop_count":null,"duration_cs":0,)"
                R"("background_index":0,"aspect":0,"xmp":"base64:6Q==",)"
                "\"xmp_properties\":null,\"icc_profile\":null,\"plain_text\":["
                "\"\xc3\x80 la\"]}\n");
}

// The first packet's properties as pairs, after its text: an item of each
// array, a language after the name, a value that begins with the mark in
// base64 and controls escaped as in every string; a second packet is not
// looked at. A packet that is not well-formed gives null.
TEST(RecordFactsJsonTest, XmpPropertiesAsPairs) {
  const std::string packet =
      "<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' "
      "dc:format='image/gif'><dc:creator><rdf:Seq><rdf:li>Jane Dev</rdf:li>"
      "</rdf:Seq></dc:creator><dc:rights><rdf:Alt>"
      "<rdf:li xml:lang='x-default'>CC-BY 4.0</rdf:li>"
      "<rdf:li xml:lang='de'>\"a\"\tb</rdf:li></rdf:Alt></dc:rights>"
      "<dc:source>base64:x</dc:source></rdf:Description></rdf:RDF>"
      "</x:xmpmeta><?xpacket end='w'?>";
  const std::string pairs =
      R"([["dc:format","image/gif"],["dc:creator","Jane Dev"],)"
      R"(["dc:rights","CC-BY 4.0"],["dc:rights[de]","\"a\"\tb"],)"
      R"(["dc:source","base64:YmFzZTY0Ong="]])";
  struct Case {
    const char* name;
    std::string bytes;
    std::string xmp_and_properties;
  };
  std::string xmp_value;
  append_json_text(xmp_value, packet);
  const std::vector<Case> cases = {
      {"WellFormed", GifBytes::header().xmp(packet).xmp("<a/>").trailer().str(),
       "\"xmp\":" + xmp_value + ",\"xmp_properties\":" + pairs},
      {"NotWellFormed",
       GifBytes::header().xmp(packet.substr(0, 200)).trailer().str(),
       "\"xmp\":" +
           [&] {
             std::string cut;
             append_json_text(cut, packet.substr(0, 200));
             return cut;
           }() +
           ",\"xmp_properties\":null"},
      {"Empty", GifBytes::header().xmp("").trailer().str(),
       R"("xmp":"","xmp_properties":null)"},
  };
  for (const Case& c : cases) {
    MemoryReader disk;
    disk.write("a.gif", c.bytes);
    const std::string line = record_json_line(disk, "a.gif");
    const std::size_t from = line.find("\"xmp\":");
    const std::size_t to = line.find(",\"icc_profile\":");
    ASSERT_NE(from, std::string::npos) << c.name;
    ASSERT_NE(to, std::string::npos) << c.name;
    EXPECT_EQ(line.substr(from, to - from), c.xmp_and_properties) << c.name;
    EXPECT_EQ(disk.open_files(), 0u);
  }
}

}  // namespace
