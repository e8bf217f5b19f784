// --strip on the repository's real GIF files, given a comment and an XMP
// packet by exiftool first: ImageMagick must decode every frame of the copy
// to the pixels of the source's frame, with the same delays, disposal and
// loop count; exiftool must find no comment and no XMP in it; and the copy
// must be the source with the stripped extensions cut out, its version as it
// stands (and under --strip=all without the bytes after its trailer), by a
// walk of its own. A commented GIF87a stripped is what exiftool -all= makes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/corpus.h"
#include "support/gif_bytes.h"
#include "support/independent_walk.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

std::string missing_tools() {
  std::string missing;
  for (const char* tool : {"exiftool", "identify", "convert"}) {
    if (!have_tool(tool)) missing += std::string(" ") + tool;
  }
  if (capture_command("convert -version").text.find("ImageMagick") ==
      std::string::npos) {
    missing += " ImageMagick";
  }
  return missing;
}

/// The files of the repository's own corpus.
std::vector<std::string> repository_corpus() {
  std::vector<std::string> files;
  const std::string dir = std::filesystem::path(PICNOTE_CORPUS_DIR).string();
  for (const std::string& file : corpus_files()) {
    if (file.starts_with(dir)) files.push_back(file);
  }
  return files;
}

/// Every frame as ImageMagick composes it, as RGBA bytes.
std::string frames(const std::string& path) {
  const CommandResult out =
      capture_command("convert " + shell_quote(path) + " -coalesce rgba:-");
  EXPECT_EQ(out.status, 0) << "convert rejects " << path;
  return out.text;
}

/// Each frame's delay and disposal, and the loop count ImageMagick reads.
std::string timing(const std::string& path) {
  std::string lines =
      capture_command("identify -format '%T %D\\n' " + shell_quote(path)).text;
  std::istringstream verbose(
      capture_command("identify -verbose " + shell_quote(path)).text);
  for (std::string line; std::getline(verbose, line);) {
    if (line.find("Iterations:") != std::string::npos) lines += line + "\n";
  }
  return lines;
}

/// The tags exiftool finds of a comment or XMP.
std::string metadata_tags(const std::string& path) {
  return capture_command("exiftool -s -G1 -Comment -XMP:All " +
                         shell_quote(path))
      .text;
}

/// What --strip (at_all: --strip=all) makes of source: the source without
/// its comments and without every application extension but the looping
/// ones (and the colour profile, unless at_all), its version as it stands;
/// with at_all, without the bytes after its trailer too.
std::string expected_copy(const std::string& source, bool at_all) {
  std::string copy;
  std::size_t at = 0;
  for (const ExtensionSpan& span : extension_spans(source)) {
    const bool looping =
        span.identifier == "NETSCAPE2.0" || span.identifier == "ANIMEXTS1.0";
    const bool profile = span.identifier == "ICCRGBG1012";
    const bool cut = span.label == 0xFE ||
                     (span.label == 0xFF && !looping && (at_all || !profile));
    if (!cut) continue;
    copy.append(source, at, span.offset - at);
    at = span.offset + span.size;
  }
  // --strip=all leaves out the bytes after the trailer; a strip keeps the
  // version as it stands.
  const std::size_t end =
      at_all ? walk_in_memory(source).trailer_end : source.size();
  if (at < end) copy.append(source, at, end - at);
  return copy;
}

void check_strip(const std::string& file, const char* option) {
  SCOPED_TRACE(file + " " + option);
  TempDir dir;
  std::filesystem::copy_file(file, dir.at("meta.gif"));
  // exiftool refuses a file without its trailer; that one keeps what it has.
  capture_command(
      "exiftool -q -overwrite_original -Comment='a note' "
      "-XMP-dc:Title='Stripped title' -XMP-dc:Creator='Someone' " +
      shell_quote(dir.at("meta.gif")));
  const std::string source = dir.read("meta.gif");
  dir.write("in-place.gif", source);
  const bool whole = !walk_in_memory(source).truncated;
  if (whole) {
    ASSERT_NE(metadata_tags(dir.at("meta.gif")), "")
        << "exiftool gave the file no metadata to strip";
  }

  const BinaryRun copy = run_in(dir, {"/c", option, "meta.gif", "copy.gif"});
  ASSERT_EQ(copy.exit_status, whole ? 0 : 2) << describe(copy);
  const BinaryRun in_place =
      run_in(dir, {"/c", "--in-place", option, "in-place.gif"});
  ASSERT_EQ(in_place.exit_status, whole ? 0 : 2) << describe(in_place);
  // In place a file that ends early is kept as it is.
  EXPECT_TRUE(dir.read("in-place.gif") ==
              (whole ? dir.read("copy.gif") : source));

  const std::string stripped = dir.read("copy.gif");
  EXPECT_TRUE(stripped == expected_copy(source, option[7] == '='))
      << "the copy is not the source less its metadata";
  EXPECT_EQ(walk_in_memory(stripped).comments.size(), 0u);
  EXPECT_EQ(metadata_tags(dir.at("copy.gif")), "");
  const std::string source_frames = frames(file);
  EXPECT_FALSE(source_frames.empty());
  EXPECT_TRUE(frames(dir.at("copy.gif")) == source_frames)
      << "a frame's pixels differ";
  EXPECT_EQ(timing(dir.at("copy.gif")), timing(file));
}

TEST(StripInterop, CorpusFilesKeepTheirFramesAndLoseTheirMetadata) {
  const std::string missing = missing_tools();
  if (!missing.empty()) GTEST_SKIP() << "not installed:" << missing;
  const std::vector<std::string> files = repository_corpus();
  ASSERT_FALSE(files.empty()) << "no GIF files in " PICNOTE_CORPUS_DIR;
  bool some_metadata = false;
  for (const std::string& file : files) {
    check_strip(file, "--strip");
    check_strip(file, "--strip=all");
    some_metadata =
        some_metadata || !walk_in_memory(read_file(file)).comments.empty();
  }
  EXPECT_TRUE(some_metadata) << "no corpus file has a comment of its own";
}

// exiftool -all= keeps a GIF87a's version and the bytes after its trailer:
// --strip writes the same bytes. gifsicle drops those bytes (and warns of
// them in its input): --strip=all leaves them out too.
TEST(StripInterop, StripIsExiftoolsAndStripAllEndsAtTheTrailer) {
  if (!have_tool("exiftool") || !have_tool("gifsicle")) {
    GTEST_SKIP() << "exiftool or gifsicle is not installed";
  }
  TempDir dir;
  const std::string source = GifBytes::header("87a")
                                 .comment("hi")
                                 .xmp("<x:xmpmeta/>")
                                 .image()
                                 .trailer()
                                 .str() +
                             "TRAILING-SECRET";
  dir.write("a.gif", source);
  dir.write("exiftool.gif", source);
  ASSERT_EQ(capture_command("exiftool -q -all= -overwrite_original " +
                            shell_quote(dir.at("exiftool.gif")))
                .status,
            0);
  const BinaryRun strip =
      run_in(dir, {"-q", "/c", "a.gif", "strip.gif", "--strip"});
  ASSERT_EQ(strip.exit_status, 0) << describe(strip);
  EXPECT_EQ(hex(dir.read("strip.gif")), hex(dir.read("exiftool.gif")));
  const BinaryRun all =
      run_in(dir, {"-q", "/c", "a.gif", "all.gif", "--strip=all"});
  ASSERT_EQ(all.exit_status, 0) << describe(all);
  const std::string stripped = dir.read("all.gif");
  EXPECT_EQ(stripped.substr(0, 6), "GIF87a");
  EXPECT_EQ(stripped.back(), '\x3B');
  EXPECT_EQ(stripped.find("TRAILING-SECRET"), std::string::npos);
  const auto garbage_warning = [&](const std::string& name) {
    // Its warnings, on its error output, are what is read.
    return capture_command("(gifsicle " + shell_quote(dir.at(name)) +
                           " -o /dev/null 2>&1)")
               .text.find("trailing garbage") != std::string::npos;
  };
  EXPECT_TRUE(garbage_warning("strip.gif"));
  EXPECT_FALSE(garbage_warning("all.gif"));
}

// A file cut short after its image with a whole GIF behind it: the byte
// that begins no block is the one gifsicle names, at the same offset, and
// the strip in place keeps the file.
TEST(StripInterop, TheByteAStripNamesIsTheOneGifsicleNames) {
  if (!have_tool("gifsicle")) GTEST_SKIP() << "gifsicle is not installed";
  TempDir dir;
  const std::string corpus(PICNOTE_CORPUS_DIR);
  const std::string source = read_file(corpus + "/minusnode-notrailer.gif") +
                             read_file(corpus + "/x-trans.gif");
  dir.write("cat.gif", source);
  const std::string gifsicle =
      capture_command("(gifsicle --info " + shell_quote(dir.at("cat.gif")) +
                      " 2>&1 >/dev/null)")
          .text;
  EXPECT_NE(gifsicle.find("unknown block type 71 at file offset 96"),
            std::string::npos)
      << gifsicle;
  const BinaryRun run =
      run_in(dir, {"-q", "/c", "--in-place", "--strip", "cat.gif"});
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.err,
            "picnote: cat.gif: unexpected byte 0x47 at offset 96; kept as it "
            "is\n");
  EXPECT_TRUE(dir.read("cat.gif") == source);
}

}  // namespace
