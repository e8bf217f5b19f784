// Records of real GIF files: compared with a walk written here over the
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
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

/// What the walk here finds; the fields of a record.
struct Facts {
  bool gif = false;
  std::string version;
  unsigned width = 0;
  unsigned height = 0;
  std::optional<unsigned> global_colors;
  long images = 0;
  bool interlaced = false;
  std::vector<std::string> comments;
  std::vector<std::string> applications;
  bool truncated = true;
};

/// Walks a whole file held in memory by offsets.
Facts walk_in_memory(std::string_view file) {
  Facts facts;
  auto byte = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(file[at]));
  };
  if (file.size() < 13) return facts;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((byte(i) | 0x20) != static_cast<unsigned>("gif"[i])) return facts;
  }
  facts.gif = true;
  facts.version = std::string(file.substr(3, 3));
  facts.width = byte(6) + 256 * byte(7);
  facts.height = byte(8) + 256 * byte(9);
  std::size_t at = 13;
  auto table = [](unsigned packed) -> std::size_t {
    return (packed & 0x80) ? 3 * (std::size_t{2} << (packed & 7)) : 0;
  };
  if (byte(10) & 0x80) facts.global_colors = 2u << (byte(10) & 7);
  at += table(byte(10));
  // Sub-blocks from the size byte at `at`; their data joined into text.
  // False when the file ends first; at is then past the end.
  auto sub_blocks = [&](std::string* text) {
    while (at < file.size()) {
      const std::size_t size = byte(at++);
      if (size == 0) return true;
      if (text) text->append(file.substr(at, size));
      at += size;
    }
    return false;
  };
  while (at < file.size()) {
    const unsigned id = byte(at++);
    if (id == 0x3B) {
      facts.truncated = false;
      return facts;
    }
    if (id == 0x00) continue;
    if (id == 0x2C) {
      ++facts.images;
      if (at + 9 > file.size()) break;
      const unsigned packed = byte(at + 8);
      facts.interlaced = facts.interlaced || (packed & 0x40) != 0;
      at += 9 + table(packed) + 1;
      if (at > file.size() || !sub_blocks(nullptr)) break;
    } else if (id == 0x21) {
      if (at >= file.size()) break;
      const unsigned label = byte(at++);
      if (label == 0xFE) {
        facts.comments.emplace_back();
        if (!sub_blocks(&facts.comments.back())) break;
      } else if (label == 0xFF && at < file.size()) {
        const std::size_t size = byte(at);
        facts.applications.emplace_back(
            file.substr(at + 1, size < 11 ? size : 11));
        at += 1 + size;
        if (at > file.size()) break;
        if (!sub_blocks(nullptr)) break;
      } else if (!sub_blocks(nullptr)) {
        break;
      }
    } else {
      --at;  // the stray byte is the chain's first size byte
      if (!sub_blocks(nullptr)) break;
    }
  }
  return facts;
}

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
  if (!have_tool("convert")) GTEST_SKIP() << "convert is not installed";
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
    append_record_json(lines, record);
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
  append_record_json(lines, read_gif_record(disk, "/nonexistent/x.gif"));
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
                "\"applications\",\"truncated\"]\n"
                "1 [\"file\",\"error\"]\n");
}

}  // namespace
