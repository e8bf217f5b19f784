#include "base/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string json_text(std::string_view bytes) {
  std::string out;
  append_json_text(out, bytes);
  return out;
}

struct TextCase {
  const char* name;
  // A std::string and not a char pointer, so that ZeroByte can hold a zero byte in its middle.
  std::string bytes;
  std::string json;
};

// GoogleTest finds this by the argument's namespace and so shows the case's name instead of its
// raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

// The plain tests further down share this name without a clash: the cases here are registered as
// Escapes/JsonTextTest.
class JsonTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(JsonTextTest, AppendsTheValue) {
  const TextCase& c = GetParam();
  // The bracket stands for JSON written earlier, which the value must follow and not replace.
  std::string out = "[";
  append_json_text(out, c.bytes);
  EXPECT_EQ(out, "[" + c.json);
}

// In a raw string the backslash is itself, so R"("\b")" expects a backslash and a b between the
// quotes. A hex escape takes in every hex digit after it, which is why the b after \x80 is spelled
// \x62 and the 2 after \x9b is \x32. The bytes C2 80 to C2 9F are U+0080 to U+009F and are
// escaped; C2 A0 is U+00A0, just past them, and stays.
INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonTextTest,
    testing::Values(
        TextCase{"Empty", "", R"("")"},
        TextCase{"PlainAscii", "Hello, GIF!", R"("Hello, GIF!")"},
        TextCase{"Quote", "say \"hi\"", R"("say \"hi\"")"},
        TextCase{"Backslash", "C:\\GIF", R"("C:\\GIF")"},
        TextCase{"SlashStays", "a/b", R"("a/b")"},
        TextCase{"Backspace", "\b", R"("\b")"},
        TextCase{"FormFeed", "\f", R"("\f")"},
        TextCase{"Newline", "one\ntwo", R"("one\ntwo")"},
        TextCase{"CarriageReturn", "\r\n", R"("\r\n")"},
        TextCase{"Tab", "a\tb", R"("a\tb")"},
        TextCase{"ZeroByte", std::string("a\0b", 3), R"("a\u0000b")"},
        TextCase{"Bell", "\a", R"("\u0007")"},
        TextCase{"VerticalTab", "\v", R"("\u000b")"},
        TextCase{"Escape", "\x1b[2J", R"("\u001b[2J")"},
        TextCase{"UnitSeparator", "\x1f", R"("\u001f")"},
        // DEL and the C1 controls would reach a terminal as controls.
        TextCase{"DelEscaped", "\x7f", R"("\u007f")"},
        TextCase{"FirstC1Escaped", "a\xc2\x80\x62", R"("a\u0080b")"},
        TextCase{"CsiEscaped", "\xc2\x9b\x32J", R"("\u009b2J")"},
        TextCase{"LastC1Escaped", "\xc2\x9f", R"("\u009f")"},
        TextCase{"NoBreakSpaceStays", "\xc2\xa0", "\"\xc2\xa0\""},
        TextCase{"TwoByteSequence", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
        TextCase{"ThreeByteSequence", "\xe2\x82\xac", "\"\xe2\x82\xac\""},
        TextCase{"LastBeforeSurrogates", "\xed\x9f\xbf", "\"\xed\x9f\xbf\""},
        TextCase{"FirstAfterSurrogates", "\xee\x80\x80", "\"\xee\x80\x80\""},
        TextCase{"FourByteSequence", "\xf0\x9f\x98\x80",
                 "\"\xf0\x9f\x98\x80\""},
        TextCase{"HighestCodePoint", "\xf4\x8f\xbf\xbf",
                 "\"\xf4\x8f\xbf\xbf\""}),
    [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const InvalidCase& c, std::ostream* os) {
  *os << c.name;
}

class InvalidUtf8Test : public testing::TestWithParam<InvalidCase> {};

// One bad byte turns the whole value into base64, the good bytes before it included. The expected
// text comes from append_base64, which Base64Test checks against fixed strings.
TEST_P(InvalidUtf8Test, BecomesBase64) {
  const InvalidCase& c = GetParam();
  EXPECT_FALSE(is_valid_utf8(c.bytes));
  std::string base64;
  append_base64(base64, c.bytes);
  EXPECT_EQ(json_text(c.bytes), "\"base64:" + base64 + "\"");
}

// Several cases sit just past a limit. C0 AF would spell the slash, 0x2F, in two bytes; E0 9F BF
// would be U+07FF, which fits in two, and F0 8F BF BF U+FFFF, which fits in three. ED A0 80 would
// be U+D800, and F4 90 80 80 U+110000, one above the highest code point.
INSTANTIATE_TEST_SUITE_P(
    Sequences, InvalidUtf8Test,
    testing::Values(InvalidCase{"Latin1", "caf\xe9"},
                    InvalidCase{"LoneContinuation", "\x80"},
                    InvalidCase{"OverlongSlash", "\xc0\xaf"},
                    InvalidCase{"OverlongC1", "\xc1\xbf"},
                    InvalidCase{"OverlongThreeBytes", "\xe0\x9f\xbf"},
                    InvalidCase{"OverlongFourBytes", "\xf0\x8f\xbf\xbf"},
                    InvalidCase{"FirstSurrogate", "\xed\xa0\x80"},
                    InvalidCase{"LastSurrogate", "\xed\xbf\xbf"},
                    InvalidCase{"AboveMaximum", "\xf4\x90\x80\x80"},
                    InvalidCase{"LeadF5", "\xf5\x80\x80\x80"},
                    InvalidCase{"LeadFF", "\xff"},
                    InvalidCase{"CutTwoByte", "ab\xc3"},
                    InvalidCase{"CutFourByte", "\xf0\x9f\x98"},
                    InvalidCase{"MissingContinuation", "\xe2\x28\xa1"},
                    InvalidCase{"ThirdNotContinuation", "\xe2\x82\x28"},
                    InvalidCase{"FourthNotContinuation", "\xf0\x9f\x98\x28"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Base64Case {
  std::string bytes;
  std::string encoded;
};

TEST(Base64Test, EncodesWithPadding) {
  // RFC 4648's test vectors, and bytes that use the last two symbols.
  const std::vector<Base64Case> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string("\0\0", 2), "AAA="},
  };
  // The bytes FB FF BF split into the six-bit values 62, 63, 62, 63, hence "+/+/".
  for (const Base64Case& c : cases) {
    std::string out = "x";
    append_base64(out, c.bytes);
    EXPECT_EQ(out, "x" + c.encoded) << "bytes: " << c.bytes;
  }
}

TEST(Base64Test, DecodesWhatItEncodes) {
  const std::vector<std::string> cases = {"",
                                          "f",
                                          "fo",
                                          "foo",
                                          "foob",
                                          "fooba",
                                          "foobar",
                                          "\xfb\xff\xbf",
                                          std::string("\0\0", 2),
                                          std::string(256, '\xA5')};
  for (const std::string& bytes : cases) {
    std::string encoded;
    append_base64(encoded, bytes);
    std::string decoded = "stale";
    EXPECT_TRUE(decode_base64(encoded, decoded)) << encoded;
    EXPECT_EQ(decoded, bytes) << encoded;
  }
}

TEST(Base64Test, RefusesWhatIsNoBase64) {
  for (const char* text : {"Zg=", "Zg", "Z===", "====", "=Zg=", "Zg==Zm9v",
                           "Zm9=Zm9v", "Zm9v!A==", "Zm 9v", "Zm9v\n"}) {
    std::string out;
    EXPECT_FALSE(decode_base64(text, out)) << text;
  }
}

TEST(JsonTextTest, ReadsBackEveryValueItWrites) {
  const std::vector<std::string> cases = {"plain text",
                                          "",
                                          "\xff\xfe",
                                          "base64:looks like the mark",
                                          std::string("GIF\xe9\0", 5),
                                          "caf\xc3\xa9"};
  for (const std::string& bytes : cases) {
    std::string json;
    append_json_text(json, bytes);
    // The value between the quotes; none of these needs an escape.
    const std::string value = json.substr(1, json.size() - 2);
    std::string read = "stale";
    EXPECT_TRUE(read_json_text(value, read)) << json;
    EXPECT_EQ(read, bytes) << json;
  }
  std::string read;
  EXPECT_FALSE(read_json_text("base64:Zg=", read));
}

TEST(JsonTextTest, BinaryValueIsPrefixedBase64) {
  // Both slashes are data: FF FE gives the six-bit values 63, 63 and 56, which are "/", "/" and
  // "4".
  EXPECT_EQ(json_text("\xff\xfe"), R"("base64://4=")");
  EXPECT_EQ(json_text(std::string("GIF\xe9\0", 5)), R"("base64:R0lG6QA=")");
}

/// A text that begins with the mark is given in base64 too, so that no
/// value can be read both ways: the text "base64:/w==" and the byte 0xFF
/// once gave the same value.
TEST(JsonTextTest, TextThatBeginsWithTheMarkIsBase64) {
  EXPECT_EQ(json_text("\xff"), R"("base64:/w==")");
  EXPECT_EQ(json_text("base64:/w=="), R"("base64:YmFzZTY0Oi93PT0=")");
  // The mark with nothing behind it is enough.
  EXPECT_EQ(json_text("base64:"), R"("base64:YmFzZTY0Og==")");
  EXPECT_EQ(json_text("base64:\xff"), R"("base64:YmFzZTY0Ov8=")");
  // Only the whole mark at the very start counts.
  EXPECT_EQ(json_text("base64"), R"("base64")");
  EXPECT_EQ(json_text(" base64:x"), R"(" base64:x")");
  EXPECT_EQ(json_text("Base64:x"), R"("Base64:x")");
}

/// The value of a text handed over in pieces, each split as given.
std::string json_text_in_pieces(std::string_view bytes,
                                const std::vector<std::size_t>& cuts) {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // The cuts must rise and stay within the text: a smaller one would wrap the unsigned length,
    // and substr throws for a start past the end. Two equal cuts make an empty piece.
    pieces.push_back(bytes.substr(from, cut - from));
    from = cut;
  }
  pieces.push_back(bytes.substr(from));
  JsonTextForm form;
  for (std::string_view piece : pieces) form.feed(piece);
  std::string out;
  // The form is asked for only after the last piece, since a bad byte at the very end changes the
  // value from its first character on.
  JsonTextWriter writer(out, form.as_text());
  for (std::string_view piece : pieces) writer.feed(piece);
  writer.finish();
  return out;
}

/// Pieces cut anywhere (inside a UTF-8 sequence, a C1 control, the mark or a
/// base64 group) give the value of the whole text.
TEST(JsonTextTest, PiecesCutAnywhereGiveTheWholeValue) {
  // "base6" ends inside the mark, and F0 9F 98 ends inside a sequence, so the end of the input
  // must settle both.
  const std::vector<std::string> texts = {
      "",
      "plain words",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      "a\xc2\x9b\x32J\xc2\xa0\x7f\n\"",
      "base64:/w==",
      "base6",
      "caf\xe9 and more",
      "\xf0\x9f\x98",
      std::string("\0\xff\xfe\x01\x02", 5),
  };
  for (const std::string& text : texts) {
    const std::string whole = json_text(text);
    for (std::size_t a = 0; a <= text.size(); ++a) {
      // Starting b at a gives every split into three pieces, empty ones included: 21 splits for
      // the five bytes of "base6".
      for (std::size_t b = a; b <= text.size(); ++b) {
        EXPECT_EQ(json_text_in_pieces(text, {a, b}), whole)
            << "text " << text << " cut at " << a << " and " << b;
      }
    }
    // Single bytes reach what two cuts cannot: a four-byte sequence spread over four pieces.
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < text.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(json_text_in_pieces(text, every_byte), whole) << text;
  }
}

/// The value JsonUtf8TextWriter gives for text cut at the given offsets.
std::string utf8_json_text_in_pieces(std::string_view text,
                                     const std::vector<std::size_t>& cuts) {
  std::string out;
  JsonUtf8TextWriter writer(out);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // Each piece is fed once and not kept, as no earlier pass has to see it.
    writer.feed(text.substr(from, cut - from));
    from = cut;
  }
  writer.feed(text.substr(from));
  writer.finish();
  return out;
}

/// On well-formed UTF-8 the one-pass writer gives what the two passes give,
/// however the text is cut, the mark included.
TEST(JsonUtf8TextWriterTest, GivesTheValueOfTheTwoPassesInAnyPieces) {
  // "base64 not" leaves the mark only at its seventh byte, so the choice between text and base64
  // hangs on that byte wherever the cuts fall.
  const std::vector<std::string> texts = {
      "",
      "base6",
      "base64:",
      "base64:caf\xc3\xa9",
      "base64 not",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      "a\xc2\x9b\x32J\xc2\xa0\x7f\n\"",
  };
  for (const std::string& text : texts) {
    const std::string whole = json_text(text);
    for (std::size_t a = 0; a <= text.size(); ++a) {
      for (std::size_t b = a; b <= text.size(); ++b) {
        EXPECT_EQ(utf8_json_text_in_pieces(text, {a, b}), whole)
            << "text " << text << " cut at " << a << " and " << b;
      }
    }
  }
  // A written-out value, so that this case does not rest on json_text being right.
  EXPECT_EQ(utf8_json_text_in_pieces("base64:", {3}),
            R"("base64:YmFzZTY0Og==")");
}

}  // namespace
