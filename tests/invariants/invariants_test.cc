// Properties of the create command that hold for every source, checked over
// byte-built fixtures, the real corpus and (when PICNOTE_FUZZ_CORPUS names a
// directory) the corpus the fuzz targets grew:
// - the copy of a well-formed source is well-formed: it walks to its trailer,
//   and the info command's scan of it finds nothing invalid;
// - the copy without a text file holds no comment extension; the copy with
//   one holds that text in the place of each comment, or before the trailer;
// - every other block is carried over byte for byte, in order;
// - applying the command to its own copy gives the same bytes again.
// The walk here is independent of the program's.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_console.h"
#include "platform/real_disk.h"
#include "support/corpus.h"
#include "support/gif_bytes.h"
#include "support/in_process_run.h"
#include "support/temp_dir.h"

namespace {

/// How a walk of a GIF ended.
enum class WalkEnd {
  kTrailer,        ///< at its trailer: well-formed
  kEndAfterBlock,  ///< at the end of the file, right after a whole block
  kBroken,         ///< no GIF, cut inside a block, or a byte that opens none
};

struct GifBlock {
  std::string bytes;  ///< The whole block, from its introducer on.
  bool comment = false;
};

struct GifWalk {
  std::string header;  ///< The 13 header bytes and the global colour table.
  std::vector<GifBlock> blocks;  ///< Every block before the trailer.
  WalkEnd end = WalkEnd::kBroken;
};

/// Takes bytes off the front of a file; refuses a count it cannot supply.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool take(std::size_t count, std::string& into) {
    if (count > bytes_.size() - at_) return false;
    into.append(bytes_.substr(at_, count));
    at_ += count;
    return true;
  }
  bool take_chain(std::string& into) {
    while (take(1, into)) {
      const auto size = static_cast<unsigned char>(into.back());
      if (size == 0) return true;
      if (!take(size, into)) return false;
    }
    return false;
  }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::size_t colour_table_size(char packed) {
  const auto bits = static_cast<unsigned char>(packed);
  return (bits & 0x80) ? 3u << ((bits & 7) + 1) : 0;
}

bool take_image(Reader& in, std::string& block) {
  if (!in.take(9, block)) return false;
  return in.take(colour_table_size(block.back()), block) && in.take(1, block) &&
         in.take_chain(block);
}

bool take_extension(Reader& in, GifBlock& block) {
  if (!in.take(1, block.bytes)) return false;
  block.comment = static_cast<unsigned char>(block.bytes.back()) == 0xFE;
  return in.take_chain(block.bytes);
}

bool is_gif_signature(std::string_view header) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  return upper(header[0]) == 'G' && upper(header[1]) == 'I' &&
         upper(header[2]) == 'F';
}

GifWalk walk_gif(std::string_view gif) {
  GifWalk walk;
  Reader in(gif);
  if (!in.take(13, walk.header) || !is_gif_signature(walk.header) ||
      !in.take(colour_table_size(walk.header[10]), walk.header)) {
    return walk;
  }
  while (!in.at_end()) {
    GifBlock block;
    in.take(1, block.bytes);
    const auto introducer = static_cast<unsigned char>(block.bytes[0]);
    if (introducer == 0x3B) {
      walk.end = WalkEnd::kTrailer;
      return walk;
    }
    // A stray zero byte is a block of its own, passed over by decoders.
    const bool whole = introducer == 0x2C   ? take_image(in, block.bytes)
                       : introducer == 0x21 ? take_extension(in, block)
                                            : introducer == 0x00;
    if (!whole) return walk;
    walk.blocks.push_back(block);
  }
  walk.end = WalkEnd::kEndAfterBlock;
  return walk;
}

/// The blocks the copy must hold: the source's first comment replaced by
/// the text's comment extension and the later ones dropped (all dropped when
/// there is no text), and the text's one added before the trailer of a
/// source that had no comment.
std::vector<std::string> expected_blocks(const GifWalk& source,
                                         const std::string* text_comment) {
  std::vector<std::string> blocks;
  bool had_comment = false;
  for (const GifBlock& block : source.blocks) {
    if (!block.comment) {
      blocks.push_back(block.bytes);
    } else if (text_comment && !had_comment) {
      // The text takes the first comment's place; the later ones go.
      blocks.push_back(*text_comment);
    }
    had_comment |= block.comment;
  }
  if (text_comment && !had_comment && source.end == WalkEnd::kTrailer) {
    blocks.push_back(*text_comment);
  }
  return blocks;
}

std::vector<std::string> block_bytes(const GifWalk& walk) {
  std::vector<std::string> bytes;
  for (const GifBlock& block : walk.blocks) bytes.push_back(block.bytes);
  return bytes;
}

struct Source {
  std::string name;
  std::string bytes;
};

std::vector<Source> fixture_sources() {
  const std::string cut_image = GifBytes::header().image().str();
  const std::string big_chain(60000, 'z');
  const std::vector<int> over_limit(16, 255);
  return {
      {"87a with a comment",
       GifBytes::header("87a").comment("hi").image().trailer().str()},
      {"no comment, global table", GifBytes::header("89a", 2, 2, 0x81)
                                       .graphic_control()
                                       .image()
                                       .trailer()
                                       .str()},
      {"two comments",
       GifBytes::header().comment("a").image().comment("b").trailer().str()},
      {"every kind of extension",
       GifBytes::header()
           .extension(0xFF, "NETSCAPE2.0")
           .graphic_control()
           .extension(0x01, std::string(12, '\1') + "ab")
           .comment("c")
           .image()
           .trailer()
           .str()},
      {"unknown label, first sub-block of 0x21 bytes",
       GifBytes::header()
           .extension(0x02, std::string(0x21, 'u'))
           .image()
           .trailer()
           .str()},
      {"image data sub-block of 0x3B bytes",
       GifBytes::header().image(0, std::string(0x3B, 'i')).trailer().str()},
      {"interlaced image with a local table",
       GifBytes::header().image(0xC2).comment("after").trailer().str()},
      {"comment longer than 4000 bytes", GifBytes::header()
                                             .raw({0x21, 0xFE})
                                             .chain_sizes(over_limit)
                                             .trailer()
                                             .str()},
      {"zero byte inside a comment", GifBytes::header()
                                         .comment(std::string("one\0two", 7))
                                         .image()
                                         .trailer()
                                         .str()},
      {"image chain past the transfer buffer",
       GifBytes::header().image(0, big_chain).trailer().str()},
      {"trailer first", GifBytes::header().trailer().str()},
      {"signature in small letters",
       GifBytes::header("89a", 1, 1, 0, "gif").comment("x").trailer().str()},
      {"no trailer", cut_image},
      {"cut inside the image", cut_image.substr(0, cut_image.size() - 2)},
      {"cut inside a comment",
       GifBytes::header().raw({0x21, 0xFE, 9, 'a'}).str()},
      {"zero where an introducer belongs",
       GifBytes::header().image().raw({0}).comment("late").trailer().str()},
      {"short header", "GIF89a\x01"},
      {"not a GIF", "PNG not at all"},
  };
}

std::vector<Source> directory_sources(const std::filesystem::path& dir) {
  std::vector<Source> sources;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    if (entry.path().extension() == ".md") continue;
    sources.push_back({path, read_file(path)});
  }
  return sources;
}

/// The text file of the runs with one: more than one sub-block, a line break,
/// and the closing 0x1A that the command leaves out.
const std::string kText =
    "Kept by the invariants\r\n" + std::string(300, 't') + "\x1a";

/// Runs the create command on files of dir; the copy, or "<missing>". The
/// status is 0 for a source that walks to its trailer and 2 for one that
/// ends after a whole block; a broken source may give either.
std::string create(const TempDir& dir, const std::string& source,
                   const std::string& dest, bool with_text, WalkEnd end) {
  std::vector<std::string> args{"/c", dir.at(source), dir.at(dest)};
  if (with_text) args.push_back(dir.at("NOTE.TXT"));
  ScreenConsole screen;
  RealDisk disk;
  const int status = run_picnote(args, screen, disk);
  if (end != WalkEnd::kBroken) {
    EXPECT_EQ(status, end == WalkEnd::kTrailer ? 0 : 2) << screen.transcript();
  }
  return dir.read(dest);
}

/// The info command's scan of a file: true when it finds nothing invalid.
bool scan_finds_it_valid(const TempDir& dir, const std::string& name) {
  ScreenConsole screen;
  RealDisk disk;
  run_picnote({"/i", dir.at(name)}, screen, disk);
  return screen.transcript().find("Invalid GIF format.") == std::string::npos;
}

/// Every invariant for one source, with or without the text file.
void check_copy(const Source& source, bool with_text) {
  SCOPED_TRACE(source.name + (with_text ? ", with a text file" : ""));
  TempDir dir;
  dir.write("SRC.GIF", source.bytes);
  dir.write("NOTE.TXT", kText);
  const GifWalk walk = walk_gif(source.bytes);
  const std::string copy =
      create(dir, "SRC.GIF", "COPY.GIF", with_text, walk.end);
  if (copy == "<missing>") {
    EXPECT_EQ(walk.end, WalkEnd::kBroken) << "no copy of a sound source";
    return;
  }
  EXPECT_EQ(create(dir, "COPY.GIF", "AGAIN.GIF", with_text, walk.end), copy)
      << "applying the command twice changed the copy";
  if (walk.end == WalkEnd::kBroken) return;

  const GifWalk copy_walk = walk_gif(copy);
  ASSERT_EQ(copy_walk.end, walk.end) << hex(copy);
  std::string header = walk.header;
  header.replace(3, 3, "89a");
  EXPECT_EQ(hex(copy_walk.header), hex(header));
  const std::string text_comment = GifBytes()
                                       .raw({0x21, 0xFE})
                                       .chain(kText.substr(0, kText.size() - 1))
                                       .str();
  EXPECT_EQ(block_bytes(copy_walk),
            expected_blocks(walk, with_text ? &text_comment : nullptr));
  if (walk.end == WalkEnd::kTrailer) {
    EXPECT_TRUE(scan_finds_it_valid(dir, "COPY.GIF"));
  }
}

void check_sources(const std::vector<Source>& sources) {
  ASSERT_FALSE(sources.empty());
  int failed_sources = 0;
  for (const Source& source : sources) {
    for (bool with_text : {false, true}) {
      const bool failed_before = ::testing::Test::HasFailure();
      check_copy(source, with_text);
      if (!failed_before && ::testing::Test::HasFailure()) ++failed_sources;
    }
    // A fault usually shows in many files: a few are enough to read.
    if (failed_sources >= 5) return;
  }
}

/// The real corpus files as sources.
std::vector<Source> corpus_sources() {
  std::vector<Source> sources;
  for (const std::string& path : corpus_files()) {
    sources.push_back({path, read_file(path)});
  }
  return sources;
}

TEST(InvariantsTest, HoldForTheFixtures) {
  // The walk itself must tell these apart, or the checks prove nothing.
  const std::vector<Source> fixtures = fixture_sources();
  auto end_of = [&](std::string_view name) {
    for (const Source& source : fixtures) {
      if (source.name == name) return walk_gif(source.bytes).end;
    }
    ADD_FAILURE() << "no fixture " << name;
    return WalkEnd::kBroken;
  };
  EXPECT_EQ(end_of("87a with a comment"), WalkEnd::kTrailer);
  EXPECT_EQ(end_of("no trailer"), WalkEnd::kEndAfterBlock);
  EXPECT_EQ(end_of("cut inside the image"), WalkEnd::kBroken);
  EXPECT_EQ(end_of("zero where an introducer belongs"), WalkEnd::kTrailer);
  check_sources(fixtures);
}

TEST(InvariantsTest, HoldForTheRealCorpus) {
  const std::vector<Source> corpus = corpus_sources();
  int walked_to_trailer = 0;
  for (const Source& source : corpus) {
    walked_to_trailer += walk_gif(source.bytes).end == WalkEnd::kTrailer;
  }
  EXPECT_GE(walked_to_trailer, 10) << "the walk refuses sound corpus files";
  check_sources(corpus);
}

TEST(InvariantsTest, HoldForTheFuzzCorpus) {
  const char* dir = std::getenv("PICNOTE_FUZZ_CORPUS");
  if (!dir || !std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "PICNOTE_FUZZ_CORPUS names no directory";
  }
  check_sources(directory_sources(dir));
}

/// Exit status of a shell command, its output dropped.
int shell_status(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InvariantsTest, GifsicleAcceptsTheCopyOfEverySourceItAccepts) {
  if (shell_status("command -v gifsicle") != 0) {
    GTEST_SKIP() << "gifsicle is not installed";
  }
  std::vector<Source> sources = fixture_sources();
  for (Source& source : corpus_sources()) sources.push_back(source);
  for (const Source& source : sources) {
    if (walk_gif(source.bytes).end != WalkEnd::kTrailer) continue;
    SCOPED_TRACE(source.name);
    TempDir dir;
    dir.write("SRC.GIF", source.bytes);
    dir.write("NOTE.TXT", kText);
    if (shell_status("gifsicle --info '" + dir.at("SRC.GIF") + "'") != 0) {
      continue;
    }
    for (bool with_text : {false, true}) {
      // A copy of its own each time: an existing GIF named as destination
      // is kept.
      const std::string copy = with_text ? "COPY_TEXT.GIF" : "COPY.GIF";
      create(dir, "SRC.GIF", copy, with_text, WalkEnd::kTrailer);
      EXPECT_EQ(shell_status("gifsicle --info '" + dir.at(copy) + "'"), 0)
          << (with_text ? "with a text file" : "without a text file");
    }
  }
}

}  // namespace
