// The create command on real GIF files, judged by other programs: giflib's
// giftext, gifsicle and ImageMagick must accept each copy, decode it to the
// source's pixels and see the text file's comment in it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen_console.h"
#include "platform/real_disk.h"
#include "support/corpus.h"
#include "support/gif_bytes.h"
#include "support/in_process_run.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

/// ImageMagick itself, not a stand-in of the same name.
bool have_imagemagick() {
  return capture_command("convert -version").text.find("ImageMagick") !=
         std::string::npos;
}

std::string missing_tools() {
  std::string missing;
  for (const char* tool : {"giftext", "gifsicle", "identify"}) {
    if (!have_tool(tool)) missing += std::string(" ") + tool;
  }
  if (!have_imagemagick()) missing += " convert (ImageMagick)";
  return missing;
}

/// The GIF's blocks walked independently of the program: the texts of its
/// comment extensions, or nothing when the walk does not reach a trailer.
std::optional<std::vector<std::string>> comments_of(const std::string& gif) {
  std::size_t at = 13;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(gif[i]); };
  auto skip_chain = [&](std::string* data) {
    while (at < gif.size() && byte(at) != 0) {
      std::size_t size = byte(at);
      if (data) data->append(gif, at + 1, size);
      at += size + 1;
    }
    ++at;
    return at <= gif.size();
  };
  if (gif.size() < 13) return std::nullopt;
  if (byte(10) & 0x80) at += 3u << ((byte(10) & 7) + 1);
  std::vector<std::string> comments;
  while (at < gif.size()) {
    unsigned char introducer = byte(at++);
    if (introducer == 0x3B) return comments;
    if (introducer == 0x2C) {
      if (at + 9 > gif.size()) return std::nullopt;
      unsigned char packed = byte(at + 8);
      at += 9;
      if (packed & 0x80) at += 3u << ((packed & 7) + 1);
      ++at;  // LZW minimum code size
      if (!skip_chain(nullptr)) return std::nullopt;
    } else if (introducer == 0x21 && at < gif.size()) {
      unsigned char label = byte(at++);
      std::string text;
      if (!skip_chain(label == 0xFE ? &text : nullptr)) return std::nullopt;
      if (label == 0xFE) comments.push_back(text);
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

/// Lines of gifsicle --info that show a comment.
int gifsicle_comment_lines(const std::string& path) {
  std::istringstream lines(
      capture_command("gifsicle --info " + shell_quote(path)).text);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    std::string_view rest(line.c_str() + start);
    if (rest.starts_with("comment") || rest.starts_with("end comment")) {
      ++count;
    }
  }
  return count;
}

const std::string kText = "Checked by other decoders.\r\nLine two\x1A";
const std::string kComment = kText.substr(0, kText.size() - 1);

/// Copies source with /c (with the text file when given) and checks the copy
/// against the source with every tool.
void check_copy(const std::string& source, bool with_text) {
  SCOPED_TRACE(source + (with_text ? " with a text file" : " without text"));
  TempDir dir;
  ScreenConsole screen;
  RealDisk disk;
  const std::string copy = dir.at("copy.gif");
  std::vector<std::string> args{"/c", source, copy};
  if (with_text) args.push_back(dir.write("note.txt", kText));
  const auto source_comments = comments_of(read_file(source));
  // A source that does not reach its trailer is still copied, and the
  // status says it ended early.
  ASSERT_EQ(run_picnote(args, screen, disk), source_comments ? 0 : 2)
      << screen.transcript();
  ASSERT_TRUE(dir.exists("copy.gif"));

  for (const char* decoder : {"giftext", "gifsicle --info", "identify"}) {
    if (capture_command(std::string(decoder) + " " + shell_quote(source))
            .status != 0) {
      continue;  // the tool rejects the source itself
    }
    EXPECT_EQ(
        capture_command(std::string(decoder) + " " + shell_quote(copy)).status,
        0)
        << decoder << " rejects the copy";
  }
  const CommandResult source_pixels =
      capture_command("convert " + shell_quote(source) + " rgb:-");
  const CommandResult copy_pixels =
      capture_command("convert " + shell_quote(copy) + " rgb:-");
  ASSERT_EQ(source_pixels.status, 0);
  ASSERT_EQ(copy_pixels.status, 0);
  EXPECT_FALSE(copy_pixels.text.empty());
  EXPECT_TRUE(copy_pixels.text == source_pixels.text) << "pixels differ";

  const std::string copy_bytes = read_file(copy);
  EXPECT_EQ(copy_bytes.substr(3, 3), "89a");
  const auto copy_comments = comments_of(copy_bytes);
  if (!source_comments) {
    // No trailer: nothing is added, and the copy ends where the source did.
    EXPECT_FALSE(copy_comments);
    return;
  }
  ASSERT_TRUE(copy_comments) << "the copy cannot be walked to its trailer";
  // The text's comment, once, in the first comment's place or before the
  // trailer.
  const std::size_t expected = with_text ? 1 : 0;
  EXPECT_EQ(copy_comments->size(), expected);
  for (const std::string& text : *copy_comments) EXPECT_EQ(text, kComment);
  EXPECT_EQ(gifsicle_comment_lines(copy), static_cast<int>(expected));
}

class CreateInterop : public testing::Test {
 protected:
  void SetUp() override {
    std::string missing = missing_tools();
    if (!missing.empty()) GTEST_SKIP() << "not installed:" << missing;
  }
};

TEST_F(CreateInterop, CorpusFiles) {
  const std::vector<std::string> files = corpus_files();
  ASSERT_FALSE(files.empty()) << "no GIF files in " PICNOTE_CORPUS_DIR;
  for (const std::string& file : files) {
    check_copy(file, true);
    check_copy(file, false);
  }
}

TEST_F(CreateInterop, FilesMadeByImageMagick) {
  TempDir dir;
  struct {
    const char* name;
    const char* arguments;  // convert's, before the output name
    std::vector<std::string> comments;
  } made[] = {
      {"still.gif",
       "-size 40x30 xc:red -set comment 'first note'",
       {"first note"}},
      {"plain.gif", "-size 33x17 gradient:blue-yellow -colors 200", {}},
      {"interlaced.gif",
       "-seed 7 -size 64x48 plasma:fractal -colors 64 -interlace GIF "
       "-set comment 'laced'",
       {"laced"}},
      {"animated.gif",
       "-delay 10 -size 20x20 xc:red xc:blue xc:green -set comment 'frame' "
       "-loop 0",
       {"frame", "frame", "frame"}},
  };
  for (const auto& m : made) {
    const std::string path = dir.at(m.name);
    ASSERT_EQ(capture_command(std::string("convert ") + m.arguments + " " +
                              shell_quote(path))
                  .status,
              0)
        << m.name;
    // The known comments, seen by the independent walk, vouch for it.
    auto comments = comments_of(read_file(path));
    ASSERT_TRUE(comments) << m.name;
    EXPECT_EQ(*comments, m.comments) << m.name;
    check_copy(path, true);
    check_copy(path, false);
  }
}

/// Image, 00, image, comment, trailer: gifsicle and ImageMagick pass over the
/// zero byte and read both images (giftext stops there), so the copy keeps
/// the zero byte in its place and both images behind it.
TEST_F(CreateInterop, StrayZeroByteKeepsTheImagesBehindIt) {
  TempDir dir;
  const std::string source =
      dir.write("zero.gif", GifBytes::header("89a", 1, 1, 0x80)
                                .image()
                                .raw({0})
                                .image(0x80)
                                .comment("old")
                                .trailer()
                                .str());
  const std::string copy = dir.at("copy.gif");
  ScreenConsole screen;
  RealDisk disk;
  EXPECT_EQ(run_picnote({"/c", source, copy, dir.write("note.txt", kText)},
                        screen, disk),
            0);
  EXPECT_EQ(hex(read_file(copy)), hex(GifBytes::header("89a", 1, 1, 0x80)
                                          .image()
                                          .raw({0})
                                          .image(0x80)
                                          .comment(kComment)
                                          .trailer()
                                          .str()));
  const std::string info =
      capture_command("gifsicle --info " + shell_quote(copy)).text;
  EXPECT_NE(info.find(" 2 images"), std::string::npos) << info;
  EXPECT_EQ(gifsicle_comment_lines(copy), 1) << info;
  // The first image is the global table's entry 1, the second the local
  // table's 11 11 11.
  EXPECT_EQ(
      hex(capture_command("convert " + shell_quote(copy) + " rgb:-").text),
      "03 04 05 11 11 11");
}

}  // namespace
