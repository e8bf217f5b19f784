#include "base/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ConversionCase {
  const char* name;
  Charset charset;
  std::string bytes;
  std::string text;
};

class CharsetConversion : public testing::TestWithParam<ConversionCase> {};

/// The decoder's text of bytes cut into pieces at the given offsets.
std::string decoded_in_pieces(Charset charset, const std::string& bytes,
                              const std::vector<std::size_t>& cuts) {
  CharsetDecoder decoder(charset);
  std::string text;
  std::string scratch;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    text += decoder.decode(std::string_view(bytes).substr(from, cut - from),
                           scratch);
    from = cut;
  }
  text += decoder.decode(std::string_view(bytes).substr(from), scratch);
  text += decoder.finish(scratch);
  return text;
}

TEST_P(CharsetConversion, GivesTheUtf8Text) {
  const ConversionCase& c = GetParam();
  EXPECT_EQ(charset_text(c.charset, c.bytes), c.text);
}

/// Whether auto mode passes on bytes (a first piece) as UTF-8 characters
/// beyond ASCII: they hold one whole and no byte that is not UTF-8.
bool shows_utf8_beyond_ascii(std::string_view bytes) {
  bool beyond = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const int length = utf8_sequence_at(bytes.substr(at));
    if (length == 0) return false;
    if (length < 0) break;
    beyond = beyond || length > 1;
    at += static_cast<std::size_t>(length);
  }
  return beyond;
}

TEST_P(CharsetConversion, GivesTheSameTextInAnyTwoPieces) {
  const ConversionCase& c = GetParam();
  // A comment that is not UTF-8 is decided from the piece where that shows;
  // a first piece shown as UTF-8 before it stays so.
  const bool falls_back = c.charset == Charset::kAuto && c.text != c.bytes;
  for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    const std::string got = decoded_in_pieces(c.charset, c.bytes, {cut});
    if (falls_back &&
        shows_utf8_beyond_ascii(std::string_view(c.bytes).substr(0, cut))) {
      EXPECT_NE(got, c.text) << cut;
    } else {
      EXPECT_EQ(got, c.text) << cut;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetConversion,
    testing::Values(
        ConversionCase{"Latin1Accent", Charset::kLatin1, "Caf\xe9",
                       "Caf\xc3\xa9"},
        ConversionCase{"Latin1UpperHalf", Charset::kLatin1, "\xa0\xc4\xdf\xff",
                       "\xc2\xa0\xc3\x84\xc3\x9f\xc3\xbf"},
        ConversionCase{"Latin1C1ControlStaysAControl", Charset::kLatin1, "\x85",
                       "\xc2\x85"},
        ConversionCase{"Cp437Accent", Charset::kCp437, "Caf\x82",
                       "Caf\xc3\xa9"},
        ConversionCase{"Cp437ThetaForE9", Charset::kCp437, "Caf\xe9",
                       "Caf\xce\x98"},
        ConversionCase{"Cp437BoxAndSigma", Charset::kCp437, "\xc9\xcd\xe4",
                       "\xe2\x95\x94\xe2\x95\x90\xce\xa3"},
        ConversionCase{"Cp437LastByte", Charset::kCp437, "\xff", "\xc2\xa0"},
        // Some tables give 0x01 to 0x1F and 0x7F glyphs; they stay controls.
        ConversionCase{"Cp437ControlsStayBytes", Charset::kCp437,
                       std::string("\x01\x1b\r\n\t\x7f\0x", 8),
                       std::string("\x01\x1b\r\n\t\x7f\0x", 8)},
        ConversionCase{"Utf8KeepsEveryByte", Charset::kUtf8, "Caf\xe9 \xc3\xa9",
                       "Caf\xe9 \xc3\xa9"},
        ConversionCase{"AutoValidUtf8", Charset::kAuto,
                       "Caf\xc3\xa9 \xce\xa3\xe2\x82\xac\xf0\x9f\x98\x80",
                       "Caf\xc3\xa9 \xce\xa3\xe2\x82\xac\xf0\x9f\x98\x80"},
        ConversionCase{"AutoAscii", Charset::kAuto, "plain\r\ntext",
                       "plain\r\ntext"},
        ConversionCase{"AutoLatin1AsCp437", Charset::kAuto, "Caf\xe9",
                       "Caf\xce\x98"},
        // One invalid byte makes the whole comment code page 437, the
        // sequence that looked like UTF-8 too.
        ConversionCase{"AutoInvalidTakesAllAsCp437", Charset::kAuto,
                       "\xc3\xa9 \x82", "\xe2\x94\x9c\xe2\x8c\x90 \xc3\xa9"},
        ConversionCase{"AutoOverlongIsInvalid", Charset::kAuto, "\xc0\xaf",
                       "\xe2\x94\x94\xc2\xbb"},
        ConversionCase{"AutoSurrogateIsInvalid", Charset::kAuto, "\xed\xa0\x80",
                       "\xcf\x86\xc3\xa1\xc3\x87"},
        ConversionCase{"AutoCutSequenceAtTheEnd", Charset::kAuto, "ab\xe2\x82",
                       "ab\xce\x93\xc3\xa9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CharsetDecoder, HoldsASequenceCutBetweenPiecesInAutoMode) {
  // The euro sign's three bytes arrive one piece at a time.
  CharsetDecoder decoder(Charset::kAuto);
  std::string scratch;
  EXPECT_EQ(decoder.decode("price \xe2", scratch), "price ");
  EXPECT_EQ(decoder.decode("\x82", scratch), "");
  EXPECT_EQ(decoder.decode("\xac 5", scratch), "\xe2\x82\xac 5");
  EXPECT_EQ(decoder.finish(scratch), "");
}

TEST(CharsetDecoder, AutoTakesTheRestAsCp437AfterAnInvalidByte) {
  CharsetDecoder decoder(Charset::kAuto);
  std::string scratch;
  EXPECT_EQ(decoder.decode("\xc3\xa9", scratch), "\xc3\xa9");
  EXPECT_EQ(decoder.decode("\x82", scratch), "\xc3\xa9");
  // Valid UTF-8 after the decision is code page 437 as well.
  EXPECT_EQ(decoder.decode("\xc3\xa9", scratch), "\xe2\x94\x9c\xe2\x8c\x90");
}

TEST(CharsetDecoder, PassesAPieceWithNothingToConvertAsItIs) {
  const std::string piece = "ascii only";
  for (Charset charset :
       {Charset::kAuto, Charset::kUtf8, Charset::kCp437, Charset::kLatin1}) {
    CharsetDecoder decoder(charset);
    std::string scratch;
    EXPECT_EQ(decoder.decode(piece, scratch).data(), piece.data());
  }
}

TEST(CharsetNames, TakesTheFourNamesInAnyCase) {
  EXPECT_EQ(charset_named("auto"), Charset::kAuto);
  EXPECT_EQ(charset_named("UTF-8"), Charset::kUtf8);
  EXPECT_EQ(charset_named("cp437"), Charset::kCp437);
  EXPECT_EQ(charset_named("Latin1"), Charset::kLatin1);
  for (const char* unknown : {"", "utf8", "ebcdic", "latin-1", "cp 437"}) {
    EXPECT_FALSE(charset_named(unknown).has_value()) << unknown;
  }
}

TEST(Utf8StringOf, ReplacesInvalidBytesUnderUtf8Only) {
  EXPECT_EQ(utf8_string_of(Charset::kUtf8, "a\xe9\xc3\xa9"),
            "a\xef\xbf\xbd\xc3\xa9");
  EXPECT_EQ(utf8_string_of(Charset::kLatin1, "a\xe9"), "a\xc3\xa9");
  EXPECT_EQ(utf8_string_of(Charset::kAuto, "a\xe9"), "a\xce\x98");
}

TEST(CharsetDecoder, ReplacingUnderUtf8GivesTheWholeTextsRepairInAnyTwoPieces) {
  // A cut sequence, a stray continuation, an overlong form, a surrogate, a
  // valid euro sign and one cut short by the end of the text.
  const std::string bytes =
      "a\xe2\x82"
      "b\x80\xc0\xaf\xed\xa0\x80 \xe2\x82\xac\xf0\x9f\x98";
  const std::string whole = utf8_with_replacements(bytes);
  EXPECT_EQ(utf8_string_of(Charset::kUtf8, bytes), whole);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    CharsetDecoder decoder(Charset::kUtf8,
                           CharsetDecoder::InvalidUtf8::kReplaced);
    std::string scratch;
    std::string text(decoder.decode(bytes.substr(0, cut), scratch));
    text += decoder.decode(bytes.substr(cut), scratch);
    text += decoder.finish(scratch);
    EXPECT_EQ(text, whole) << "cut at " << cut;
  }
}

}  // namespace
