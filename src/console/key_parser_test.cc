/*
 * Feeds byte strings to a KeyParser and compares the list of inputs that comes out. The table goes
 * through parse, which gives each string a parser of its own and by default ends with a timeout,
 * so sequences cut short are resolved as well. One test drives feed and timeout by hand instead,
 * to see what is pending between bytes. k and report build the expected values; describe makes a
 * mismatch readable.
 */
#include "console/key_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Inputs = std::vector<TerminalInput>;

TerminalInput k(int code) {
  return {TerminalInput::Kind::kKey, code, 0, 0};
}

TerminalInput report(int row, int column) {
  return {TerminalInput::Kind::kCursorReport, 0, row, column};
}

/// Feeds bytes, then lets the wait for more run out when end_with_timeout.
Inputs parse(const std::string& bytes, bool end_with_timeout = true) {
  KeyParser parser;
  Inputs out;
  for (char c : bytes) parser.feed(static_cast<unsigned char>(c), out);
  if (end_with_timeout) parser.timeout(out);
  return out;
}

std::string describe(const Inputs& inputs) {
  std::string s;
  for (const TerminalInput& in : inputs) {
    // The longest piece is a report with two ints of 11 characters each: 32 characters and the
    // terminating zero.
    char piece[48];
    if (in.kind == TerminalInput::Kind::kKey)
      snprintf(piece, sizeof piece, "key %#x; ", in.key);
    else
      snprintf(piece, sizeof piece, "report %d,%d; ", in.row, in.column);
    s += piece;
  }
  return s;
}

struct Case {
  const char* what;
  // A std::string built with a length can hold a NUL, at which a plain literal would end.
  std::string bytes;
  Inputs expected;
};

TEST(KeyParser, TableOfSequences) {
  // The oversized number is 2^32 + 2: wrapped to 32 bits it would be 2, the Insert key. In the
  // broken UTF-8 case z cannot follow 0xC3, so 0xC3 comes out as a key of its own, then z; 0xFF
  // begins no character and is a key too.
  const Case cases[] = {
      {"plain keys", "aZ\r ", {k('a'), k('Z'), k('\r'), k(' ')}},
      {"lone Esc", "\x1b", {k(27)}},
      {"Esc twice", "\x1b\x1b", {k(27), k(27)}},
      {"Esc typed ahead of a letter", "\x1bq", {k(27), k('q')}},
      {"Esc typed ahead of an arrow", "\x1b\x1b[A", {k(27), k(KeyParser::kUp)}},
      {"arrows",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {k(KeyParser::kUp), k(KeyParser::kDown), k(KeyParser::kRight),
        k(KeyParser::kLeft)}},
      {"application-mode arrow", "\x1bOA", {k(KeyParser::kUp)}},
      {"SS3 F1 and F4",
       "\x1bOP\x1bOS",
       {k(KeyParser::kF1), k(KeyParser::kF1 + 0x300)}},
      {"modified arrow", "\x1b[1;5C", {k(KeyParser::kRight)}},
      {"tilde keys",
       "\x1b[5~\x1b[3~\x1b[15~\x1b[21~\x1b[24~",
       {k(KeyParser::kPageUp), k(KeyParser::kDelete), k(KeyParser::kF1 + 0x400),
        k(KeyParser::kF1 + 0x900), k(KeyParser::kF12)}},
      {"number too large for an int is no key it wraps to",
       "\x1b[4294967298~",
       {k(KeyParser::kOther)}},
      {"Linux console F1", "\x1b[[A", {k(KeyParser::kF1)}},
      {"unknown sequence is one key",
       "\x1b[200~x",
       {k(KeyParser::kOther), k('x')}},
      {"cursor report", "\x1b[12;40R", {report(12, 40)}},
      {"report between keys", "a\x1b[1;1Rb", {k('a'), report(1, 1), k('b')}},
      {"F3 without parameters", "\x1b[R", {k(KeyParser::kF1 + 0x200)}},
      {"control byte cuts a sequence",
       "\x1b[1\x03",
       {k(KeyParser::kOther), k(3)}},
      {"ESC cuts a sequence",
       "\x1b[1\x1b[B",
       {k(KeyParser::kOther), k(KeyParser::kDown)}},
      {"half a sequence at timeout", "\x1b[1;", {k(KeyParser::kOther)}},
      {"UTF-8 Latin-1 letter", "\xc3\xa9", {k(0xE9)}},
      {"UTF-8 beyond Latin-1 is not Esc",
       "\xc4\x9b\xe2\x82\xac",
       {k(KeyParser::kOther), k(KeyParser::kOther)}},
      {"broken UTF-8", "\xc3z\xff", {k(0xC3), k('z'), k(0xFF)}},
      {"DEL and NUL", std::string("\x7f\0", 2), {k(0x7F), k(0)}},
  };
  for (const Case& c : cases) {
    Inputs got = parse(c.bytes);
    EXPECT_EQ(got, c.expected) << c.what << ": " << describe(got);
  }
}

TEST(KeyParser, ArrowNeverLooksLikeEsc) {
  for (const char* seq : {"\x1b[A", "\x1bOB", "\x1b[6~", "\x1b[1;2D"}) {
    Inputs got = parse(seq);
    ASSERT_EQ(got.size(), 1u) << describe(got);
    // Esc is 27 in the low byte; these keys keep 0 there and carry their code in the high byte.
    EXPECT_EQ(got[0].key & 0xFF, 0) << describe(got);
  }
}

TEST(KeyParser, WaitsForTheRestOfASequence) {
  KeyParser parser;
  Inputs out;
  parser.feed(0x1b, out);
  EXPECT_TRUE(parser.pending());
  EXPECT_TRUE(out.empty());
  parser.feed('[', out);
  parser.feed('2', out);
  // ESC [ 2 could still become Insert or a report, so nothing is given out yet.
  EXPECT_TRUE(out.empty());
  parser.feed(';', out);
  parser.feed('7', out);
  parser.feed('R', out);
  EXPECT_FALSE(parser.pending());
  EXPECT_EQ(out, Inputs{report(2, 7)});

  parser.feed(0xe2, out);
  parser.feed(0x82, out);
  EXPECT_TRUE(parser.pending());
  parser.timeout(out);
  // feed and timeout append, so the earlier report still leads the list; the two bytes of the
  // unfinished three-byte character follow as single keys.
  EXPECT_EQ(out, (Inputs{report(2, 7), k(0xe2), k(0x82)}));
  EXPECT_FALSE(parser.pending());
}

TEST(KeyParser, TimeoutWithNothingPendingAddsNothing) {
  EXPECT_TRUE(parse("").empty());
  EXPECT_EQ(parse("x", true), Inputs{k('x')});
  // Without the timeout the lone ESC stays pending.
  EXPECT_TRUE(parse("\x1b", false).empty());
}

}  // namespace
