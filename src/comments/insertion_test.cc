#include "comments/insertion.h"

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

/// The comment text of a text file: every byte, but a final Ctrl-Z.
std::string text_of(const std::string& file) {
  // Just one Ctrl-Z is removed, and only at the end: a file holding nothing else gives an empty
  // text.
  if (file.empty() || file.back() != '\x1A') return file;
  return file.substr(0, file.size() - 1);
}

/// Text bytes of every value, line ends, zeros and Ctrl-Z among them.
std::string varied(std::size_t size) {
  // Since 37 is odd, any 256 consecutive indexes give 256 different bytes. Ctrl-Z (26) first
  // appears at index 35 and zero at index 145, so even the 255-byte text has both inside it.
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += static_cast<char>((i * 37 + 11) % 256);
  }
  return text;
}

/// The comment extension that holds text cut into the given sub-block sizes,
/// spelled out independently of the code under test.
Bytes comment_extension(const std::string& text,
                        const std::vector<int>& sizes) {
  Bytes out = {0x21, 0xFE};
  std::size_t at = 0;
  for (int size : sizes) {
    out.push_back(static_cast<std::uint8_t>(size));
    out.insert(out.end(), text.begin() + static_cast<long>(at),
               text.begin() + static_cast<long>(at) + size);
    at += static_cast<std::size_t>(size);
  }
  // Catches a table row whose sizes do not add up to its text, which would otherwise look like a
  // fault in the copy.
  EXPECT_EQ(at, text.size()) << "sizes do not cover the text";
  out.push_back(0x00);
  return out;
}

struct TextCase {
  const char* name;
  std::string file;        // the text file's bytes
  std::vector<int> sizes;  // the sub-blocks expected from its text
};

// GoogleTest finds this function by argument-dependent lookup and prints the case name instead of
// the raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class InsertionTest : public testing::TestWithParam<TextCase> {
 protected:
  Bytes copy_of(const Bytes& source, const std::string& text_file) {
    MemoryDisk disk;
    MemoryDir dir(disk);
    ScreenConsole screen;
    std::vector<std::string> args{"/c", dir.write("a.gif", str(source)),
                                  dir.at("b.gif"),
                                  dir.write("t.txt", text_file)};
    EXPECT_EQ(run_picnote(args, screen, disk), 0);
    return to_bytes(dir.read("b.gif"));
  }

  const Bytes header = GifBytes::header("89a").bytes();
  const Bytes image = GifBytes().image().bytes();
  const Bytes old_comment = GifBytes().comment("old text").bytes();
  const Bytes trailer = {0x3B};
};

// The new extension must stand exactly where the old one stood, before the image, with nothing of
// the old text left.
TEST_P(InsertionTest, ReplacesAComment) {
  const TextCase& c = GetParam();
  const std::string text = text_of(c.file);
  EXPECT_EQ(
      hex(copy_of(join({header, old_comment, image, trailer}), c.file)),
      hex(join({header, comment_extension(text, c.sizes), image, trailer})));
}

TEST_P(InsertionTest, AddsACommentBeforeTheTrailer) {
  const TextCase& c = GetParam();
  const std::string text = text_of(c.file);
  EXPECT_EQ(
      hex(copy_of(join({header, image, trailer}), c.file)),
      hex(join({header, image, comment_extension(text, c.sizes), trailer})));
}

// The sizes lie around the point where a final Ctrl-Z decides the split. Of 256 bytes ending in
// Ctrl-Z, 255 remain and fill one sub-block; without it the 256th byte needs a second sub-block of
// 1. An empty text still gives an extension, just 21 FE 00. The explicit length 8 keeps the zero
// byte in the string, and "cd" is a separate literal because the hex escape before it would take
// in those letters.
INSTANTIATE_TEST_SUITE_P(
    TextFiles, InsertionTest,
    testing::Values(
        TextCase{"Bytes256", varied(255) + "\x1A", {255}},
        TextCase{"Bytes257", varied(256) + "\x1A", {255, 1}},
        TextCase{"Bytes511", varied(510) + "\x1A", {255, 255}},
        TextCase{"Bytes766", varied(765) + "\x1A", {255, 255, 255}},
        TextCase{"Bytes1", "\x1A", {}}, TextCase{"Bytes0", "", {}},
        TextCase{"WithoutCtrlZ", "Hello world", {11}},
        TextCase{"CrLfWithoutCtrlZ", "one\r\ntwo\r\n", {10}},
        TextCase{"OneByteNotCtrlZ", "x", {1}},
        TextCase{"Bytes255WithoutCtrlZ", std::string(255, 'a'), {255}},
        TextCase{"Bytes256WithoutCtrlZ", std::string(256, 'b'), {255, 1}},
        TextCase{"Bytes511WithoutCtrlZ", std::string(511, 'c'), {255, 255, 1}},
        TextCase{"CtrlZOnlyInside",
                 std::string("ab\x1A\x1A"
                             "cd",
                             6),
                 {6}},
        TextCase{"ZerosLineEndsAndCtrlZInside",
                 std::string("a\0b\x1A\r\nc\x1A", 8),
                 {7}}),
    [](const auto& info) { return info.param.name; });

TEST(MissingTextFile, EveryCommentIsDroppedAndNoneAdded) {
  // Under "*" each source has a text file of its own name, and a missing one
  // costs only that source's comment.
  const Bytes header = GifBytes::header("89a").bytes();
  const Bytes image = GifBytes().image().bytes();
  const Bytes expected = join({header, image, {0x3B}});
  struct {
    const char* name;
    Bytes source;
    int messages;
  } cases[] = {
      // The text file is opened once, for the first comment's place.
      {"two comments",
       join({header,
             GifBytes().comment("x").bytes(),
             image,
             GifBytes().comment("y").bytes(),
             {0x3B}}),
       1},
      {"no comment", expected, 1},
  };
  for (const auto& c : cases) {
    MemoryDisk disk;
    MemoryDir dir(disk);
    ScreenConsole screen;
    std::vector<std::string> args{"/c", dir.write("a.gif", str(c.source)),
                                  dir.at("b.gif"), "*"};
    const std::string error = "\n\nError opening text file " + dir.at("a.TXT") +
                              " or a.TXT: No such file or directory\n";
    // some_file_failed shows as the exit status 2 and the missing "Done.".
    EXPECT_EQ(run_picnote(args, screen, disk), 2) << c.name;
    EXPECT_EQ(hex(dir.read("b.gif")), hex(expected)) << c.name;
    std::string shown = kBanner;
    shown += " \nCreating ";
    shown += dir.at("b.gif");
    shown += " ";
    for (int i = 0; i < c.messages; ++i) shown += error;
    EXPECT_EQ(screen.transcript(), shown) << c.name;
  }
}

}  // namespace
