#include "gif/record_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "platform/real_disk.h"
#include "support/forwarding_reader.h"
#include "support/gif_bytes.h"
#include "support/memory_reader.h"
#include "support/record_line.h"
#include "support/temp_dir.h"

namespace {

// The file member is both the name on the disk and the name expected in the record, so a name that
// is not UTF-8 tests the encoding of that field too.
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
    MemoryReader disk;
    disk.write(c.file, c.bytes);
    EXPECT_EQ(record_json_line(disk, c.file), c.line) << c.name;
    EXPECT_EQ(disk.open_files(), 0u);
  }
  MemoryReader empty;
  EXPECT_EQ(record_json_line(empty, "gone.gif"),
            R"({"file":"gone.gif","error":"No such file or directory"})"
            "\n");
}

/// A comment of many sub-blocks, whose UTF-8 sequences and C1 controls
/// straddle them, reaches the sink in pieces that join to its whole value.
TEST(RecordJsonTest, LongCommentGoesOutInPieces) {
  std::string text;
  while (text.size() < 300 * 1024) text += "\xc3\xa9\xc2\x9b\xe2\x82\xac";
  MemoryReader disk;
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
  EXPECT_EQ(outcome.second_look.reason(), "");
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
  // Asked only after a walk without error; a file that fails gets its error record whatever the
  // choice says.
  bool chosen(const GifRecord&) override { return false; }
};

TEST(RecordJsonTest, AFileNotChosenWritesNothing) {
  MemoryReader disk;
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

/// Counts the disk's seeks and looks at the read-ahead, and shows at most
/// window bytes at each look (or as many as are wanted, when more), as a
/// read-ahead that ends at every few bytes would.
class LookCountingDisk final : public ForwardingReader {
 public:
  explicit LookCountingDisk(FileReader& inner,
                            std::size_t window = static_cast<std::size_t>(-1))
      : ForwardingReader(inner), window_(window) {}
  long peek(Handle handle, const std::uint8_t*& data,
            std::size_t want) override {
    ++peeks;
    const long have = ForwardingReader::peek(handle, data, want);
    const std::size_t shown = std::max(want, window_);
    if (have <= 0 || static_cast<std::size_t>(have) <= shown) return have;
    return static_cast<long>(shown);
  }
  int seek(Handle handle, std::uint64_t offset) override {
    ++seeks;
    return ForwardingReader::seek(handle, offset);
  }

  long peeks = 0;
  long seeks = 0;

 private:
  std::size_t window_;
};

/// The comments array of a record, each text as append_json_text writes it.
std::string comments_array(const std::vector<std::string>& texts) {
  std::string array = "\"comments\":[";
  for (const std::string& text : texts) {
    if (array.back() != '[') array += ',';
    append_json_text(array, text);
  }
  return array + "],";
}

/// Texts of the many-comments file: short ones, some of them written in
/// base64 (a byte that is not UTF-8, the base64 mark) and some empty.
std::vector<std::string> many_short_texts(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    if (i % 101 == 0) {
      texts.emplace_back();
    } else if (i % 37 == 0) {
      texts.push_back("\xff" + std::to_string(i));
    } else if (i % 53 == 0) {
      texts.push_back("base64:" + std::to_string(i));
    } else {
      texts.push_back(std::to_string(i));
    }
  }
  return texts;
}

std::string gif_with_comments(const std::vector<std::string>& texts) {
  GifBytes gif = GifBytes::header();
  for (const std::string& text : texts) gif.comment(text);
  return gif.image().trailer().str();
}

/// The many-comments file as a MemoryReader holds it, or as a RealDisk reads
/// it from a file, through the counting disk.
struct ManyCommentsCase {
  const char* name;
  bool real_file;
};

// Each comment is read for its form and read again for its value: the
// second look takes the bytes from what the disk read ahead, so that the
// seeks and looks of a record are a few per pass and per read-ahead, not a
// few per comment (a seek and a fresh read per comment made 200,000
// one-byte comments take a hundred times as long as /i).
TEST(RecordJsonTest, ManyCommentsAreLookedAtAgainInTheReadAhead) {
  // Over 600 KB: the real disk's read-ahead ends inside the comments.
  constexpr int kComments = 80'000;
  const std::vector<std::string> texts = many_short_texts(kComments);
  const std::string gif = gif_with_comments(texts);
  ASSERT_GT(gif.size(), 2 * RealDisk::kReadAhead);
  for (const ManyCommentsCase& c :
       {ManyCommentsCase{"memory", false}, ManyCommentsCase{"file", true}}) {
    SCOPED_TRACE(c.name);
    MemoryReader memory;
    RealDisk real;
    TempDir dir;
    std::string name = "many.gif";
    if (c.real_file) {
      name = dir.write(name, gif);
    } else {
      memory.write(name, gif);
    }
    LookCountingDisk disk(c.real_file ? static_cast<FileReader&>(real)
                                      : memory);
    const std::string line = record_json_line(disk, name);
    ASSERT_NE(line.find(comments_array(texts)), std::string::npos);
    EXPECT_EQ(line.substr(line.find("],\"applications\"")),
              R"(],"applications":[],"truncated":false,"trailing_bytes":0)" +
                  kRecordEndOneSmallImage);
    EXPECT_LE(disk.seeks, 16);
    EXPECT_LE(disk.peeks, 64);
  }
}

/// Comments of many lengths (sub-blocks of 255 and fewer bytes, none, 700
/// bytes in three), in UTF-8 and not, among plain texts and an XMP packet,
/// which are looked at twice as comments are.
std::string gif_of_mixed_texts(const std::vector<std::string>& texts) {
  GifBytes gif = GifBytes::header();
  for (const std::string& text : texts) gif.comment(text).plain_text(text);
  return gif.xmp("<x>packet</x>").image().trailer().str();
}

// The second look reads the bytes the first one was shown when they are
// still shown, and seeks back to them when the disk has moved on: the
// record is the same byte for byte however little the disk shows at once.
TEST(RecordJsonTest, SecondLookWritesTheSameRecordWhateverTheDiskShows) {
  const std::vector<std::string> texts = {
      "",
      "a",
      std::string(254, 'b'),
      std::string(255, 'c'),
      std::string(256, 'd'),
      std::string(700, 'e') + "\xe2\x82\xac",
      "caf\xe9",
      "base64:/w==",
      "\xc3\xa9t\xc3\xa9"};
  MemoryReader memory;
  memory.write("mixed.gif", gif_of_mixed_texts(texts));
  const std::string whole = record_json_line(memory, "mixed.gif");
  EXPECT_NE(whole.find(comments_array(texts)), std::string::npos);
  EXPECT_NE(whole.find(R"("xmp":"<x>packet</x>")"), std::string::npos);
  std::string plain_texts = comments_array(texts);
  plain_texts.replace(0, 11, "\"plain_text\":");
  plain_texts.replace(plain_texts.size() - 1, 1, "}\n");
  EXPECT_EQ(whole.substr(whole.find("\"plain_text\"")), plain_texts);
  for (std::size_t window : {1, 2, 3, 5, 8, 255, 300, 1000}) {
    LookCountingDisk narrow(memory, window);
    EXPECT_EQ(record_json_line(narrow, "mixed.gif"), whole) << window;
  }
}

// A comment longer than the read-ahead is gone back to by seeking, and
// streams out in pieces from a real file as from memory.
TEST(RecordJsonTest, LongCommentFromAFileSeeksBackOnce) {
  const std::string text(3 * RealDisk::kReadAhead + 1000, 'w');
  TempDir dir;
  const std::string name = dir.write(
      "long.gif", GifBytes::header().comment(text).image().trailer().str());
  RealDisk real;
  LookCountingDisk disk(real);
  const std::string line = record_json_line(disk, name);
  EXPECT_NE(line.find(comments_array({text})), std::string::npos);
  // To the comment, back to its start, and to the frames.
  EXPECT_EQ(disk.seeks, 3);
}

}  // namespace
