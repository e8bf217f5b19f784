/*
 * Checks the escaping of terminal text with a table of byte strings, with sequences split over
 * calls, with random bytes and with JSON values. Most tests compare the result of one feed and a
 * finish with a fixed string, or with the same bytes fed in pieces. finish has to follow the last
 * feed, because an incomplete sequence at the end stays inside the filter until then. The random
 * test decodes the result with the C library, so that SafeText is not checked against its own
 * rules.
 */
#include "console/safe_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <random>
#include <string>

#include "base/json_text.h"

namespace {

// Uses a new filter each time, so no held bytes carry over from one input to the next.
std::string safe(std::string_view bytes) {
  SafeText filter;
  std::string out;
  filter.feed(bytes, out);
  filter.finish(out);
  return out;
}

struct Case {
  const char* what;
  // A std::string rather than a C string, so that the input can contain NUL when it is built with
  // an explicit length.
  std::string in;
  std::string out;
};

TEST(SafeText, TableOfBytes) {
  // After an invalid sequence only the lead byte is escaped and reading resumes at the next one.
  // So E2 82 'z' gives \xe2, then \x82 as a lone continuation byte, then a plain z. Control bytes
  // are shown as '^' and the byte plus 0x40: 1B becomes 5B, which is '['.
  const Case cases[] = {
      {"printable ASCII", "A.GIF ~!", "A.GIF ~!"},
      {"CR LF TAB pass", "a\r\nb\tc", "a\r\nb\tc"},
      {"ESC", "\x1b[31m", "^[[31m"},
      {"NUL and other C0", std::string("\0\x01\x07\x08\x1f", 5), "^@^A^G^H^_"},
      {"Ctrl-Z", "\x1a", "^Z"},
      {"DEL", "\x7f", "^?"},
      {"C1 CSI in UTF-8", "\xc2\x9b", "\\xc2\\x9b"},
      {"C1 first and last", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
      {"first code point after C1", "\xc2\xa0", "\xc2\xa0"},
      {"raw C1 byte", "\x9b", "\\x9b"},
      {"lone continuation", "a\x80z", "a\\x80z"},
      {"Latin-1 byte", "caf\xe9!", "caf\\xe9!"},
      {"overlong two-byte", "\xc0\xaf\xc1\xbf", "\\xc0\\xaf\\xc1\\xbf"},
      {"overlong three-byte", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"overlong four-byte", "\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"lead byte F5", "\xf5\x80", "\\xf5\\x80"},
      {"truncated then ASCII", "\xe2\x82z", "\\xe2\\x82z"},
      {"truncated at end", "ok\xe2\x82", "ok\\xe2\\x82"},
      {"valid two, three, four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"largest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"last before surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"lead byte followed by ESC", "\xc3\x1b", "\\xc3^["},
  };
  for (const Case& c : cases) EXPECT_EQ(safe(c.in), c.out) << c.what;
}

TEST(SafeText, HoldsSequenceSplitOverFeeds) {
  SafeText filter;
  std::string out;
  filter.feed("a\xe2", out);
  EXPECT_EQ(out, "a");
  filter.feed("\x82", out);
  EXPECT_EQ(out, "a");
  // The literal is in two pieces because 'b' is a hex digit and would be read as part of the \xac
  // escape.
  filter.feed(
      "\xac"
      "b",
      out);
  EXPECT_EQ(out,
            "a\xe2\x82\xac"
            "b");

  // C2 alone could still begin a printable character, so it is held until 9B shows that the pair
  // is a C1 control; both bytes then come out escaped.
  filter.feed("\xc2", out);
  filter.feed("\x9b", out);
  EXPECT_EQ(out,
            "a\xe2\x82\xac"
            "b\\xc2\\x9b");
}

TEST(SafeText, ByteAtATimeMatchesWhole) {
  // E9 announces three bytes, so it is held until E2 proves it invalid. E2 must then still start
  // its own sequence, E2 82 AC.
  const std::string text = "x\xf0\x9f\x98\x80\xc2\x9b\xe9\xe2\x82\xac\x1b";
  SafeText filter;
  std::string out;
  for (char c : text) filter.feed(std::string_view(&c, 1), out);
  filter.finish(out);
  EXPECT_EQ(out, safe(text));
}

TEST(SafeText, FinishEscapesHeldBytesOnce) {
  SafeText filter;
  std::string out;
  filter.feed("\xf0\x9f\x98", out);
  EXPECT_EQ(out, "");
  filter.finish(out);
  EXPECT_EQ(out, "\\xf0\\x9f\\x98");
  // The first finish emptied the filter, so this one adds nothing and the z that follows is not
  // joined to old bytes.
  filter.finish(out);
  filter.feed("z", out);
  EXPECT_EQ(out, "\\xf0\\x9f\\x98z");
}

}  // namespace

namespace {

/// Decodes with the C library's UTF-8 decoder, as a check independent of
/// SafeText's own; false when the text is not valid UTF-8.
bool decode_with_libc(const std::string& text, std::u32string& out) {
  std::mbstate_t state{};
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, p, left, &state);
    // mbrtowc returns -1 for an invalid sequence and -2 for one cut short by the end of the text.
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
      return false;
    // A decoded NUL is reported as length 0 although it takes one byte; without this the loop
    // would never advance.
    if (n == 0) n = 1;
    out += static_cast<char32_t>(wc);
    p += n;
    left -= n;
  }
  return true;
}

TEST(SafeText, RandomBytesComeOutPrintableInAnySplit) {
  // mbrtowc decodes by the LC_CTYPE locale, so the check needs a UTF-8 one.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(20240601);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 24, '\0');
    for (char& c : bytes) {
      // Favour bytes that start or continue UTF-8 sequences.
      unsigned r = random() % 4 == 0 ? random() % 0x40 + 0x80 : random();
      // 0xC2 + r % 0x33 runs from C2 to F4, exactly the bytes that can lead a multi-byte sequence.
      // For r = 130 the remainder is 28, which gives DE.
      c = static_cast<char>(r % 5 == 0 ? 0xC2 + r % 0x33 : r);
    }
    std::string whole = safe(bytes);

    SafeText filter;
    std::string split;
    for (std::size_t at = 0; at < bytes.size();) {
      // n may be 0, so empty feeds between the halves of a sequence are tried too.
      std::size_t n = std::min<std::size_t>(random() % 4, bytes.size() - at);
      filter.feed(std::string_view(bytes).substr(at, n), split);
      at += n;
    }
    filter.finish(split);
    ASSERT_EQ(split, whole) << testing::PrintToString(bytes);

    std::u32string shown;
    ASSERT_TRUE(decode_with_libc(whole, shown))
        << testing::PrintToString(bytes);
    for (char32_t cp : shown) {
      bool control = (cp < 0x20 && cp != '\t' && cp != '\r' && cp != '\n') ||
                     (cp >= 0x7F && cp <= 0x9F);
      ASSERT_FALSE(control) << testing::PrintToString(bytes);
    }
  }
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace

// JSON records reach standard output through the console, which must hand
// them on unchanged: every one- and two-byte text, as a JSON value, is
// already safe text.
TEST(SafeText, JsonTextsPassUnchanged) {
  for (int first = 0; first < 256; ++first) {
    // -1 stands for no second byte, which adds the one-byte texts.
    for (int second = -1; second < 256; ++second) {
      std::string bytes(1, static_cast<char>(first));
      if (second >= 0) bytes += static_cast<char>(second);
      std::string json;
      append_json_text(json, bytes);
      SafeText filter;
      std::string shown;
      filter.feed(json, shown);
      filter.finish(shown);
      ASSERT_EQ(shown, json) << "bytes " << first << " " << second;
    }
  }
}
