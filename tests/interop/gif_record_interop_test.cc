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
#include "support/gif_bytes.h"
#include "support/independent_walk.h"
#include "support/record_line.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

void expect_same(const GifRecord& record, const Facts& facts) {
  ASSERT_TRUE(facts.gif) << record.file;
  EXPECT_EQ(record.failure.reason(), "");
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
  ASSERT_EQ(record.frames.size(), facts.frames.size());
  for (std::size_t i = 0; i < record.frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const GifFrame& got = record.frames[i];
    const FrameFacts& want = facts.frames[i];
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.interlaced, want.interlaced);
    EXPECT_EQ(got.local_colors.has_value(), want.local_colors.has_value());
    EXPECT_EQ(got.local_colors.value_or(0), want.local_colors.value_or(0));
    EXPECT_EQ(got.delay_cs, want.delay_cs);
    EXPECT_EQ(got.disposal, want.disposal);
    EXPECT_EQ(got.transparent_index.has_value(),
              want.transparent_index.has_value());
    EXPECT_EQ(got.transparent_index.value_or(0),
              want.transparent_index.value_or(0));
    EXPECT_EQ(got.user_input, want.user_input);
  }
  EXPECT_EQ(record.loop_count.has_value(), facts.loop_count.has_value());
  EXPECT_EQ(record.loop_count.value_or(0), facts.loop_count.value_or(0));
  EXPECT_EQ(record.background_index, facts.background_index);
  EXPECT_EQ(record.aspect, facts.aspect);
  EXPECT_EQ(record.xmp, facts.xmp);
  EXPECT_EQ(record.icc_profile_size.has_value(), facts.icc_profile.has_value());
  EXPECT_EQ(record.icc_profile_size.value_or(0), facts.icc_profile.value_or(0));
  EXPECT_EQ(record.plain_texts, facts.plain_texts);
}

/// What gifsicle --info says of a file, where it says it.
struct GifsicleView {
  long images = 0;
  std::string screen;  ///< "WxH"
  // Stays empty when gifsicle prints no global colour table line.
  std::optional<unsigned> colors;
  // Set once one image line says interlaced, so it speaks for the whole file and not for a single
  // frame.
  bool interlaced = false;
  long comments = 0;
  /// "loop forever" is 0; "loop count N" is N; no line, none.
  std::optional<unsigned> loops;
  /// Per image: "WxH", with " at X,Y" when it is not at 0,0.
  std::vector<std::string> geometry;
  /// Per image: the delay in hundredths ("delay 0.05s"; 0 without one).
  std::vector<unsigned> delays_cs;
  /// Per image: the transparent index, or -1.
  std::vector<int> transparent;
  /// Per image: the local colour table's size, or 0.
  std::vector<unsigned> local_colors;
};

/// The number after word in line (to the next space), or none.
std::optional<std::string> word_after(const std::string& line,
                                      const std::string& word) {
  const std::size_t at = line.find(word);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + word.size();
  // When word's value is the last thing on the line, find gives npos and the huge count is clamped
  // by substr to the rest of the line. From "#0 30x60 at 2,3 interlaced", the word " at " gives
  // "2,3".
  return line.substr(from, line.find(' ', from) - from);
}

// Reads the report line by line, telling lines apart by their indent and first words. An image
// line appends one entry to each of the four per-image vectors, which keeps them the same length;
// the deeper-indented lines after it then overwrite the last entry with that image's delay or
// table size. Lines that match no branch are ignored, and with no output at all the view keeps its
// defaults.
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
      // The search runs from the end of the line so that a file name containing " image" does not
      // mislead it. In "* NAME 33 images" word is 9, the space before the number is at 6, and
      // substr(7, 2) gives "33".
      const std::size_t number = line.rfind(' ', word - 1) + 1;
      view.images = std::stol(line.substr(number, word - number));
    } else if (line.starts_with(screen_prefix)) {
      view.screen = line.substr(screen_prefix.size());
    } else if (line.starts_with(table_prefix)) {
      // stoul stops at the closing bracket, so "256]" reads as 256.
      view.colors = std::stoul(line.substr(table_prefix.size()));
    } else if (line.starts_with("  + image")) {
      // "  + image #0 30x60 at 2,3 interlaced transparent 0"
      if (line.find(" interlaced") != std::string::npos) view.interlaced = true;
      // The size starts after the space that follows the image number. In "  + image #0 30x60 at
      // 2,3" the '#' is at 10 and the next space at 12, so size_at is 13 and the five characters
      // up to the space at 18 are "30x60".
      const std::size_t size_at = line.find(' ', line.find('#')) + 1;
      std::string geometry =
          line.substr(size_at, line.find(' ', size_at) - size_at);
      // word_after drops the word it looked for, so " at " is put back to give the same text that
      // expect_same_animation builds from a frame.
      if (const auto at = word_after(line, " at ")) geometry += " at " + *at;
      view.geometry.push_back(geometry);
      const auto transparent = word_after(line, " transparent ");
      view.transparent.push_back(transparent ? std::stoi(*transparent) : -1);
      // Defaults for an image without such details; a later line about the same image replaces
      // them through back().
      view.delays_cs.push_back(0);
      view.local_colors.push_back(0);
    } else if (line == "  loop forever") {
      view.loops = 0;
    } else if (line.starts_with("  loop count ")) {
      // 13 is the length of "  loop count ", as 23 below is that of the local colour table's
      // prefix. Both must change with the text they skip.
      view.loops = std::stoul(line.substr(13));
    } else if (line.starts_with("    local color table [") &&
               !view.local_colors.empty()) {
      view.local_colors.back() = std::stoul(line.substr(23));
    } else if (line.starts_with("    ") && !view.delays_cs.empty() &&
               word_after(line, "delay ")) {
      // "    disposal asis delay 0.05s": seconds with two decimals.
      std::string seconds = *word_after(line, "delay ");
      // Dropping the point turns seconds into hundredths without floating-point rounding: "0.05s"
      // becomes "005s" and reads as 5, "1.20s" becomes "120s" and reads as 120. stoul ignores the
      // trailing s.
      seconds.erase(seconds.find('.'), 1);
      view.delays_cs.back() = std::stoul(seconds);
    } else if (line.starts_with("    comment") ||
               line.starts_with("  end comment")) {
      // Comments before an image and those after the last one are counted together, since a record
      // keeps them in one list.
      ++view.comments;
    }
  }
  return view;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::string bytes = read_file(path.string());
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value. The test is marked failed and the text is still handed back.
  EXPECT_NE(bytes, "<missing>") << path;
  return bytes;
}

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path corpus(PICNOTE_CORPUS_DIR);
  // directory_iterator throws on a directory that does not exist; an empty list lets the callers
  // skip instead.
  if (!std::filesystem::is_directory(corpus)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    // The match is case-sensitive and subdirectories are not entered.
    if (entry.path().extension() == ".gif") files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes runs visit the files in the same order.
  std::sort(files.begin(), files.end());
  return files;
}

/// Delays, loop count, and each frame's geometry, transparency and table as
/// gifsicle tells them.
void expect_same_animation(const GifRecord& record, const GifsicleView& view) {
  EXPECT_EQ(record.loop_count.has_value(), view.loops.has_value());
  EXPECT_EQ(record.loop_count.value_or(0), view.loops.value_or(0));
  std::vector<std::string> geometry;
  std::vector<unsigned> delays_cs;
  std::vector<int> transparent;
  std::vector<unsigned> local_colors;
  for (const GifFrame& frame : record.frames) {
    std::string size =
        std::to_string(frame.width) + "x" + std::to_string(frame.height);
    // gifsicle leaves out the position of an image at 0,0, so it is left out here too.
    if (frame.left != 0 || frame.top != 0) {
      size +=
          " at " + std::to_string(frame.left) + "," + std::to_string(frame.top);
    }
    geometry.push_back(size);
    delays_cs.push_back(frame.delay_cs);
    // -1 lies outside the index range, which keeps "no transparent colour" distinct from index 0.
    transparent.push_back(frame.transparent_index ? *frame.transparent_index
                                                  : -1);
    local_colors.push_back(frame.local_colors.value_or(0));
  }
  // Comparing whole vectors also catches a differing number of frames.
  EXPECT_EQ(geometry, view.geometry);
  EXPECT_EQ(delays_cs, view.delays_cs);
  EXPECT_EQ(transparent, view.transparent);
  EXPECT_EQ(local_colors, view.local_colors);
}

/// identify's delay, frame size and offset of each frame, one a line.
std::string identify_frames(const std::string& path) {
  // The doubled backslash leaves \n for identify itself to expand, ending each frame's line. %X
  // and %Y print their own sign, so no plus is written in the format.
  return command_output("identify -format '%T %wx%h%X%Y\\n' " +
                        shell_quote(path) + " 2>/dev/null");
}

// Prints the frames in the format identify_frames asks for: a 40x40 frame at 5,6 with a delay of
// 12 becomes "12 40x40+5+6". The plus signs are literal because GIF offsets are not negative.
std::string frames_as_identify(const GifRecord& record) {
  std::string lines;
  for (const GifFrame& frame : record.frames) {
    lines += std::to_string(frame.delay_cs) + " " +
             std::to_string(frame.width) + "x" + std::to_string(frame.height) +
             "+" + std::to_string(frame.left) + "+" +
             std::to_string(frame.top) + "\n";
  }
  return lines;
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
    // The totals are held against fixed numbers after the loop, since a reader and a walk that
    // both missed a comment would still agree file by file. Adding files to the corpus may mean
    // changing those numbers.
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
    expect_same_animation(record, view);

    // identify gives one line per frame, "interlace GIF" for interlaced ones.
    const std::string frames =
        command_output("identify -format '%[interlace]\\n' " +
                       shell_quote(path.string()) + " 2>/dev/null");
    EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), record.images);
    // One interlaced frame is enough on both sides, whichever frame it is.
    EXPECT_EQ(frames.find("GIF") != std::string::npos, record.interlaced);
    EXPECT_EQ(identify_frames(path.string()), frames_as_identify(record));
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
  ASSERT_EQ(record.failure.reason(), "");
  EXPECT_EQ(record.comments, std::vector<std::string>{"first line\nsecond"});
  EXPECT_TRUE(record.interlaced);
  EXPECT_EQ(record.images, 1);
  EXPECT_FALSE(record.truncated);
  expect_same(record, walk_in_memory(file_bytes(gif)));
}

// gifsicle makes an animation of two frames, the second moved, with loop
// count, delays, disposal and transparency; exiftool writes an XMP packet
// into it. The record tells what both tools read back.
TEST(GifRecordInterop, AnimationOfGifsicleWithTheXmpOfExiftool) {
  if (!have_tool("gifsicle") || !have_tool("exiftool")) {
    GTEST_SKIP() << "gifsicle or exiftool is not installed";
  }
  TempDir dir;
  const std::string frame =
      shell_quote(std::string(PICNOTE_CORPUS_DIR) + "/treescap.gif");
  const std::string gif = dir.at("made.gif");
  command_output("gifsicle --loopcount=3 -d 7 --disposal=background " + frame +
                 " -d 12 --position 5,6 -t 3 --disposal=previous " + frame +
                 " -o " + shell_quote(gif));
  command_output(
      "exiftool -q -overwrite_original "
      "'-XMP-dc:Title=Harbour at dawn' " +
      shell_quote(gif));
  RealDisk disk;
  const GifRecord record = read_gif_record(disk, gif);
  ASSERT_EQ(record.failure.reason(), "");
  expect_same(record, walk_in_memory(file_bytes(gif)));
  const GifsicleView view = gifsicle_view(gif);
  expect_same_animation(record, view);
  EXPECT_EQ(view.geometry, (std::vector<std::string>{"40x40", "40x40 at 5,6"}));
  EXPECT_EQ(record.loop_count, std::optional<std::uint16_t>(3));
  EXPECT_EQ(record.duration_cs, 19u);
  ASSERT_EQ(record.frames.size(), 2u);
  EXPECT_EQ(record.frames[0].disposal, 2);
  EXPECT_EQ(record.frames[1].disposal, 3);
  EXPECT_EQ(record.frames[1].transparent_index, std::optional<std::uint8_t>(3));
  ASSERT_TRUE(record.xmp.has_value());
  EXPECT_EQ(*record.xmp,
            command_output("exiftool -b -XMP " + shell_quote(gif)));
  EXPECT_NE(record.xmp->find("Harbour at dawn"), std::string::npos);
  if (have_tool("identify")) {
    EXPECT_EQ(identify_frames(gif), frames_as_identify(record));
  }
}

// Two looping blocks with other counts: the record takes the last, as
// gifsicle reads NETSCAPE2.0 then ANIMEXTS1.0, and exiftool (which knows
// NETSCAPE2.0 only) reads two NETSCAPE2.0 blocks.
TEST(GifRecordInterop, LoopCountOfTheLastLoopingBlockAsGifsicleAndExiftool) {
  if (!have_tool("gifsicle") || !have_tool("exiftool")) {
    GTEST_SKIP() << "gifsicle or exiftool is not installed";
  }
  TempDir dir;
  const std::string mixed =
      dir.write("mixed.gif",
                GifBytes::header()
                    .netscape_loop(5)
                    .image()
                    .application("ANIMEXTS1.0", std::string("\x01\x09\x00", 3))
                    .image()
                    .trailer()
                    .str());
  const std::string netscape = dir.write("netscape.gif", GifBytes::header()
                                                             .netscape_loop(5)
                                                             .image()
                                                             .netscape_loop(7)
                                                             .image()
                                                             .trailer()
                                                             .str());
  RealDisk disk;
  const GifRecord of_mixed = read_gif_record(disk, mixed);
  EXPECT_EQ(of_mixed.loop_count, std::optional<std::uint16_t>(9));
  expect_same(of_mixed, walk_in_memory(file_bytes(mixed)));
  expect_same_animation(of_mixed, gifsicle_view(mixed));
  const GifRecord of_netscape = read_gif_record(disk, netscape);
  EXPECT_EQ(of_netscape.loop_count, std::optional<std::uint16_t>(7));
  expect_same_animation(of_netscape, gifsicle_view(netscape));
  EXPECT_EQ(command_output("exiftool -s3 -AnimationIterations " +
                           shell_quote(netscape)),
            "7\n");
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
    expected += "|" +
                (record.loop_count ? std::to_string(*record.loop_count)
                                   : std::string("null")) +
                "|" + std::to_string(record.duration_cs) + "|";
    for (const GifFrame& frame : record.frames) {
      expected +=
          std::to_string(frame.left) + "," + std::to_string(frame.top) + "," +
          std::to_string(frame.width) + "x" + std::to_string(frame.height) +
          "," + std::to_string(frame.delay_cs) + "," +
          std::to_string(frame.disposal) + "," +
          (frame.transparent_index ? std::to_string(*frame.transparent_index)
                                   : std::string("null")) +
          ";";
    }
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
      "\\(.applications | map(. + \";\") | add // \"\")|\\(.loop_count)|"
      "\\(.duration_cs)|\\(.frames | map(\"\\(.left),\\(.top),"
      "\\(.width)x\\(.height),\\(.delay_cs),\\(.disposal),"
      "\\(.transparent_index);\") | add // \"\")\\n\" end";
  EXPECT_EQ(
      command_output("jq -j " + shell_quote(program) + " " + shell_quote(json)),
      expected);
  // One object per line, each with the keys in their order.
  EXPECT_EQ(command_output("jq -c 'keys_unsorted' " + shell_quote(json) +
                           " | uniq -c | sed 's/^ *//'"),
            std::to_string(files.size()) +
                " [\"file\",\"version\",\"width\",\"height\","
                "\"global_colors\",\"images\",\"interlaced\",\"comments\","
                "\"applications\",\"truncated\",\"trailing_bytes\","
                "\"frames\",\"loop_count\",\"duration_cs\","
                "\"background_index\",\"aspect\",\"xmp\",\"xmp_properties\","
                "\"icc_profile\",\"plain_text\"]\n"
                "1 [\"file\",\"error\"]\n");
}

}  // namespace
