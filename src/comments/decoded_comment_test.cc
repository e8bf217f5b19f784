/*
 * Checks the conversion of comment text to UTF-8 at two levels. The first tests lay a bare chain
 * on a memory disk and join the stretches DecodedComment hands out, so they cover text far longer
 * than one buffer. The parameterised ones run the whole /d command on a small GIF and compare what
 * reaches an emulated screen and a plain stream. Both of those share one table of cases, so each
 * case must hold for either output.
 */
#include "comments/decoded_comment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gif_bytes.h"
#include "support/memory_disk.h"
#include "support/scan_run.h"

namespace {

/// The text DecodedComment hands out for the chain at the start of chain,
/// under charset; every stretch must hold a byte.
std::string decoded_chain(const GifBytes& chain, Charset charset) {
  MemoryDisk disk;
  ScreenConsole screen;
  BufferedRunState rs(screen, disk);
  // The character set must be in place before comment_source() is called below, since the decoder
  // takes it from that source when it is constructed.
  rs.charset = charset;
  rs.shandle = disk.open_read(disk.write("chain", chain.str()));
  std::string text;
  DecodedComment comment(rs.comment_source());
  for (std::string_view stretch; comment.next(stretch);) {
    EXPECT_FALSE(stretch.empty());
    text += stretch;
  }
  std::string_view after;
  EXPECT_FALSE(comment.next(after)) << "an ended comment stays ended";
  disk.close(rs.shandle);
  return text;
}

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(DecodedComment, KeepsUtf8WholeAcrossSubBlocksAndStretches) {
  // 255-byte sub-blocks cut two- and three-byte characters in two, and
  // stretches of about 4 KiB do as well.
  for (std::string_view character : {"\xc3\xa9", "\xe2\x82\xac"}) {
    const std::string text = repeated(character, 5000);
    EXPECT_EQ(decoded_chain(GifBytes().chain(text), Charset::kAuto), text);
    EXPECT_EQ(decoded_chain(GifBytes().chain(text), Charset::kUtf8), text);
  }
}

TEST(DecodedComment, ConvertsEveryStretchOfASingleByteSet) {
  // Each piece is 6 bytes, so the chain carries 12000, about three buffers full, and the set has
  // to hold from the first stretch to the last. Byte E9 is é in Latin-1 but Θ in code page 437.
  // Followed by a carriage return it cannot be UTF-8, and the automatic choice then gives the same
  // result as code page 437.
  const std::string bytes = repeated("Caf\xe9\r\n", 2000);
  EXPECT_EQ(decoded_chain(GifBytes().chain(bytes), Charset::kLatin1),
            repeated("Caf\xc3\xa9\r\n", 2000));
  EXPECT_EQ(decoded_chain(GifBytes().chain(bytes), Charset::kCp437),
            repeated("Caf\xce\x98\r\n", 2000));
  EXPECT_EQ(decoded_chain(GifBytes().chain(bytes), Charset::kAuto),
            repeated("Caf\xce\x98\r\n", 2000));
}

// E2 82 opens a three-byte UTF-8 character whose last byte never comes. Whether it is UTF-8 stays
// undecided until the chain ends; then each byte is converted by itself, E2 to Γ and 82 to é.
TEST(DecodedComment, ASequenceCutByTheTerminatorIsShownAsCp437) {
  EXPECT_EQ(decoded_chain(GifBytes().chain("ok \xe2\x82"), Charset::kAuto),
            "ok \xce\x93\xc3\xa9");
}

// ---- /d on the emulated screen.

struct ScreenCase {
  const char* name;
  std::string comment;
  std::vector<std::string> options;
  // Expected text in UTF-8, with control bytes already in their escaped form.
  std::string first_line;
};

class DisplayCharset : public testing::TestWithParam<ScreenCase> {};

/// Runs /d with the case's options on a GIF holding its comment.
int display(const ScreenCase& c, ScreenConsole& screen) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  const std::string gif = dir.write(
      "a.gif", GifBytes::header().comment(c.comment).image().trailer().str());
  std::vector<std::string> args = {"/d", gif};
  args.insert(args.end(), c.options.begin(), c.options.end());
  // The result is the program's exit status, which the callers require to be 0 before they look at
  // the output.
  return run_picnote(args, screen, disk);
}

TEST_P(DisplayCharset, ShowsTheCommentConvertedOnTheScreen) {
  const ScreenCase& c = GetParam();
  PromptRecordingScreen screen;
  ASSERT_EQ(display(c, screen), 0);
  ASSERT_EQ(screen.at_keys.size(), 1u);
  EXPECT_EQ(screen.at_keys[0][0], c.first_line);
}

TEST_P(DisplayCharset, WritesTheCommentConvertedToAPlainStream) {
  const ScreenCase& c = GetParam();
  PlainScreen screen;
  ASSERT_EQ(display(c, screen), 0);
  EXPECT_EQ(screen.transcript(),
            "\n\nPICNOTE V1.0\n" + c.first_line + "\nDone.\n");
}

// In the case for UTF-8, a lone E9 is not a valid sequence, so it appears as the four characters
// \xe9 instead of being converted. In the Latin-1 controls case, 85 first becomes the two bytes C2
// 85, and each is then escaped separately.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCharset,
    testing::Values(
        ScreenCase{"Latin1", "Caf\xe9", {"--charset=latin1"}, "Caf\xc3\xa9"},
        ScreenCase{"AutoTakesLatin1AsCp437", "Caf\xe9", {}, "Caf\xce\x98"},
        ScreenCase{"Cp437",
                   "Caf\x82 \xc9\xcd",
                   {"--charset", "cp437"},
                   "Caf\xc3\xa9 \xe2\x95\x94\xe2\x95\x90"},
        ScreenCase{
            "Utf8KeepsTheEscapes", "Caf\xe9", {"--charset=utf-8"}, "Caf\\xe9"},
        ScreenCase{"AutoUtf8", "Caf\xc3\xa9", {}, "Caf\xc3\xa9"},
        // Controls are escaped whatever the set; 0x85 in Latin-1 is NEL,
        // a C1 control, escaped once converted.
        ScreenCase{"ControlsStayEscaped",
                   "a\x01\x1b\x7f\x85z",
                   {"--charset=latin1"},
                   "a^A^[^?\\xc2\\x85z"},
        ScreenCase{"Cp437LeavesControlsAlone",
                   "a\x01\x1b\x7f\x82z",
                   {"--charset=cp437"},
                   "a^A^[^?\xc3\xa9z"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
