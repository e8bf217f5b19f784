#include "gif/record_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_text.h"
#include "support/gif_bytes.h"
#include "support/memory_disk.h"
#include "support/record_line.h"

namespace {

struct LineCase {
  const char* name;
  std::string file;
  std::string bytes;  // the file's contents; unset: no such file
  std::string line;
};

TEST(RecordJsonTest, OneObjectPerLine) {
  GifBytes animated = GifBytes::header("89a", 290, 48, 0xF7);
  animated.netscape_loop(0)
      .comment("line one\r\n\"two\"\t\\")
      .image(0x40)
      .comment("caf\xe9")
      .image()
      .raw({0x21, 0xFF, 0x0B})
      .raw("XMP DataXMP")
      .raw({0x00})
      .comment("base64:/w==")
      .comment("\xff")
      .trailer()
      .raw("appended data, 22 b.\n");
  const std::vector<LineCase> cases = {
      {"Walked", "dir/anim.gif", animated.str(),
       R"({"file":"dir/anim.gif","version":"89a","width":290,"height":48,)"
       R"("global_colors":256,"images":2,"interlaced":true,)"
       R"("comments":["line one\r\n\"two\"\t\\","base64:Y2Fm6Q==",)"
       R"("base64:YmFzZTY0Oi93PT0=","base64:/w=="],)"
       R"("applications":["NETSCAPE2.0","XMP DataXMP"],"truncated":false,)"
       R"("trailing_bytes":21,"frames":[{"left":0,"top":0,"width":1,)"
       R"("height":1,"interlaced":true,"local_colors":null,"delay_cs":0,)"
       R"("disposal":0,"transparent_index":null,"user_input":false},)"
       R"({"left":0,"top":0,"width":1,"height":1,"interlaced":false,)"
       R"("local_colors":null,"delay_cs":0,"disposal":0,)"
       R"("transparent_index":null,"user_input":false}],"loop_count":0,)"
       R"("duration_cs":0,"background_index":0,"aspect":0,"xmp":"",)"
       R"("xmp_properties":null,"icc_profile":null,"plain_text":[]})"
       "\n"},
      {"NoTableNoBlocks", "caf\xc3\xa9.gif",
       GifBytes::header(std::string("8\0a", 3)).str(),
       "{\"file\":\"caf\xc3\xa9.gif\",\"version\":\"8\\u0000a\",\"width\":1,"
       "\"height\":1,\"global_colors\":null,\"images\":0,"
       "\"interlaced\":false,\"comments\":[],\"applications\":[],"
       "\"truncated\":true,\"trailing_bytes\":0" +
           kRecordEndNoImage},
      {"CutInsideAComment", "cut.gif",
       GifBytes::header().raw({0x21, 0xFE, 0x05}).raw("abc").str(),
       R"({"file":"cut.gif","version":"89a","width":1,"height":1,)"
       R"("global_colors":null,"images":0,"interlaced":false,)"
       R"("comments":["abc"],"applications":[],"truncated":true,)"
       R"("trailing_bytes":0)" +
           kRecordEndNoImage},
      {"NotAGif", "caf\xe9.gif", "PNG and so on",
       R"({"file":"base64:Y2Fm6S5naWY=","error":"not a GIF"})"
       "\n"},
  };
  for (const LineCase& c : cases) {
    MemoryDisk disk;
    disk.write(c.file, c.bytes);
    EXPECT_EQ(record_json_line(disk, c.file), c.line) << c.name;
    EXPECT_EQ(disk.open_files(), 0u);
  }
  MemoryDisk empty;
  EXPECT_EQ(record_json_line(empty, "gone.gif"),
            R"({"file":"gone.gif","error":"No such file or directory"})"
            "\n");
}

/// A comment of many sub-blocks, whose UTF-8 sequences and C1 controls
/// straddle them, reaches the sink in pieces that join to its whole value.
TEST(RecordJsonTest, LongCommentGoesOutInPieces) {
  std::string text;
  while (text.size() < 300 * 1024) text += "\xc3\xa9\xc2\x9b\xe2\x82\xac";
  MemoryDisk disk;
  disk.write("a.gif", GifBytes::header().comment(text).trailer().str());
  std::vector<std::size_t> pieces;
  std::string line;
  const JsonSink sink = [&](std::string_view part) {
    pieces.push_back(part.size());
    line += part;
  };
  EveryRecord every;
  const Handle source = disk.open_read("a.gif");
  const RecordOutcome outcome =
      write_record_json(disk, source, "a.gif", every, sink);
  disk.close(source);
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(outcome.second_look_error, "");
  std::string value;
  append_json_text(value, text);
  EXPECT_NE(line.find("\"comments\":[" + value + "]"), std::string::npos);
  EXPECT_GT(pieces.size(), 4u);
  for (std::size_t size : pieces) EXPECT_LT(size, 80u * 1024);
}

/// A choice that takes no file: nothing is written, and the facts are
/// still those of the whole walk.
class NoRecord : public RecordChoice {
 public:
  bool chosen(const GifRecord&) override { return false; }
};

TEST(RecordJsonTest, AFileNotChosenWritesNothing) {
  MemoryDisk disk;
  disk.write("a.gif",
             GifBytes::header().comment("x").image().trailer().raw("++").str());
  NoRecord none;
  std::string line;
  const Handle source = disk.open_read("a.gif");
  const RecordOutcome outcome =
      write_record_json(disk, source, "a.gif", none,
                        [&](std::string_view part) { line += part; });
  disk.close(source);
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(line, "");
  EXPECT_EQ(outcome.facts.images, 1);
  EXPECT_EQ(outcome.facts.comment_count, 1);
  EXPECT_EQ(outcome.facts.trailing_bytes, 2u);
}

}  // namespace
