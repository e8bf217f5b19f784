// Records of real GIF files: compared with an independent walk over the
// whole file in memory, with what gifsicle --info and ImageMagick's identify
// report of the same files, and their JSON lines read back through jq.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gif/gif_record.h"
#include "platform/real_disk.h"
#include "support/independent_walk.h"
#include "support/record_line.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

void expect_same(const GifRecord& record, const Facts& facts) {
  ASSERT_TRUE(facts.gif) << record.file;
  EXPECT_EQ(record.error, "");
  EXPECT_EQ(record.version, facts.version);
  EXPECT_EQ(record.width, facts.width);
  EXPECT_EQ(record.height, facts.height);
  EXPECT_EQ(record.global_colors.has_value(), facts.global_colors.has_value());
  if (record.global_colors && facts.global_colors) {
    EXPECT_EQ(*record.global_colors, *facts.global_colors);
  }
  EXPECT_EQ(record.images, facts.images);
  EXPECT_EQ(record.interlaced, facts.interlaced);
  EXPECT_EQ(record.comments, facts.comments);
  EXPECT_EQ(record.applications, facts.applications);
  EXPECT_EQ(record.truncated, facts.truncated);
}

/// What gifsicle --info says of a file, where it says it.
struct GifsicleView {
  long images = 0;
  std::string screen;  ///< "WxH"
  std::optional<unsigned> colors;
  bool interlaced = false;
  long comments = 0;
};

GifsicleView gifsicle_view(const std::string& path) {
  std::istringstream lines(
      command_output("gifsicle --info " + shell_quote(path) + " 2>/dev/null"));
  GifsicleView view;
  std::string line;
  const std::string screen_prefix = "  logical screen ";
  const std::string table_prefix = "  global color table [";
  while (std::getline(lines, line)) {
    if (line.starts_with("* ")) {
      // "* NAME 1 image" or "* NAME 33 images"
      const std::size_t word = line.rfind(" image");
      const std::size_t number = line.rfind(' ', word - 1) + 1;
      view.images = std::stol(line.substr(number, word - number));
    } else if (line.starts_with(screen_prefix)) {
      view.screen = line.substr(screen_prefix.size());
    } else if (line.starts_with(table_prefix)) {
      view.colors = std::stoul(line.substr(table_prefix.size()));
    } else if (line.starts_with("  + image") &&
               line.find(" interlaced") != std::string::npos) {
      view.interlaced = true;
    } else if (line.starts_with("    comment") ||
               line.starts_with("  end comment")) {
      ++view.comments;
    }
  }
  return view;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::string bytes = read_file(path.string());
  EXPECT_NE(bytes, "<missing>") << path;
  return bytes;
}

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path corpus(PICNOTE_CORPUS_DIR);
  if (!std::filesystem::is_directory(corpus)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() == ".gif") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(GifRecordInterop, CorpusAgreesWithAnIndependentWalk) {
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << PICNOTE_CORPUS_DIR;
  RealDisk disk;
  long comments = 0;
  long cut = 0;
  for (const auto& path : files) {
    const GifRecord record = read_gif_record(disk, path.string());
    EXPECT_EQ(record.file, path.string());
    expect_same(record, walk_in_memory(file_bytes(path)));
    comments += static_cast<long>(record.comments.size());
    cut += record.truncated;
  }
  // The corpus holds four comments and one file without its trailer.
  EXPECT_EQ(comments, 4);
  EXPECT_EQ(cut, 1);
}

TEST(GifRecordInterop, CorpusAgreesWithGifsicleAndIdentify) {
  if (!have_tool("gifsicle") || !have_tool("identify")) {
    GTEST_SKIP() << "gifsicle or identify is not installed";
  }
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << PICNOTE_CORPUS_DIR;
  RealDisk disk;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const GifRecord record = read_gif_record(disk, path.string());
    const GifsicleView view = gifsicle_view(path.string());
    EXPECT_EQ(record.images, view.images);
    EXPECT_EQ(
        std::to_string(record.width) + "x" + std::to_string(record.height),
        view.screen);
    EXPECT_EQ(record.global_colors.has_value(), view.colors.has_value());
    if (record.global_colors && view.colors) {
      EXPECT_EQ(*record.global_colors, *view.colors);
    }
    EXPECT_EQ(record.interlaced, view.interlaced);
    EXPECT_EQ(static_cast<long>(record.comments.size()), view.comments);

    // identify gives one line per frame, "interlace GIF" for interlaced ones.
    const std::string frames =
        command_output("identify -format '%[interlace]\\n' " +
                       shell_quote(path.string()) + " 2>/dev/null");
    EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), record.images);
    EXPECT_EQ(frames.find("GIF") != std::string::npos, record.interlaced);
  }
}

TEST(GifRecordInterop, ImageMagickPutsTheCommentBeforeAnInterlacedImage) {
  // identify marks ImageMagick: a bare convert may be some other program.
  if (!have_tool("convert") || !have_tool("identify")) {
    GTEST_SKIP() << "ImageMagick is not installed";
  }
  TempDir dir;
  const std::string gif = dir.at("made.gif");
  command_output(
      "convert -size 64x32 gradient:red-blue -interlace GIF "
      "-set comment 'first line\nsecond' " +
      shell_quote(gif));
  RealDisk disk;
  const GifRecord record = read_gif_record(disk, gif);
  ASSERT_EQ(record.error, "");
  EXPECT_EQ(record.comments, std::vector<std::string>{"first line\nsecond"});
  EXPECT_TRUE(record.interlaced);
  EXPECT_EQ(record.images, 1);
  EXPECT_FALSE(record.truncated);
  expect_same(record, walk_in_memory(file_bytes(gif)));
}

TEST(GifRecordInterop, JsonLinesReadBackThroughJq) {
  if (!have_tool("jq")) GTEST_SKIP() << "jq is not installed";
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << PICNOTE_CORPUS_DIR;
  RealDisk disk;
  std::string lines;
  std::string expected;
  for (const auto& path : files) {
    const GifRecord record = read_gif_record(disk, path.string());
    lines += record_json_line(disk, path.string());
    // jq prints each record's facts back, its comments' bytes as they were.
    expected += path.string() + "|" + record.version + "|" +
                std::to_string(record.width) + "x" +
                std::to_string(record.height) + "|" +
                std::to_string(record.global_colors.value_or(0)) + "|" +
                std::to_string(record.images) + "|" +
                (record.interlaced ? "true" : "false") + "|" +
                (record.truncated ? "true" : "false") + "|";
    for (const std::string& comment : record.comments)
      expected += comment + "^";
    for (const std::string& app : record.applications) expected += app + ";";
    expected += "\n";
  }
  lines += record_json_line(disk, "/nonexistent/x.gif");
  expected += "/nonexistent/x.gif|No such file or directory\n";
  TempDir dir;
  const std::string json = dir.write("records.jsonl", lines);
  const std::string program =
      "if .error then \"\\(.file)|\\(.error)\\n\" else "
      "\"\\(.file)|\\(.version)|\\(.width)x\\(.height)|"
      "\\(.global_colors // 0)|\\(.images)|\\(.interlaced)|\\(.truncated)|"
      "\\(.comments | map(. + \"^\") | add // \"\")"
      "\\(.applications | map(. + \";\") | add // \"\")\\n\" end";
  EXPECT_EQ(
      command_output("jq -j " + shell_quote(program) + " " + shell_quote(json)),
      expected);
  // One object per line, each with the keys in their order.
  EXPECT_EQ(command_output("jq -c 'keys_unsorted' " + shell_quote(json) +
                           " | uniq -c | sed 's/^ *//'"),
            std::to_string(files.size()) +
                " [\"file\",\"version\",\"width\",\"height\","
                "\"global_colors\",\"images\",\"interlaced\",\"comments\","
                "\"applications\",\"truncated\",\"trailing_bytes\"]\n"
                "1 [\"file\",\"error\"]\n");
}

}  // namespace
