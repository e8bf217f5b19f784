/*
 * Drives an emulated screen through its public calls and checks rows, cursor, transcript and key
 * queue. Each screen starts blank with the cursor at column 1, row 1. The cursor is checked beside
 * the text because line() and screen_text() drop trailing blanks, which still move the cursor.
 */
#include "console/screen_console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Cursor {
  int x, y;
};

void expect_cursor(ScreenConsole& screen, int x, int y) {
  EXPECT_EQ(screen.cursor_column(), x);
  EXPECT_EQ(screen.cursor_row(), y);
}

TEST(ScreenConsole, PrintsAtCursorAndFollowsNewlines) {
  ScreenConsole screen;
  screen.print("\n\nPICNOTE V1.0\n");
  screen.print("Creating A.GIF ");
  EXPECT_EQ(screen.line(3), "PICNOTE V1.0");
  EXPECT_EQ(screen.line(4), "Creating A.GIF");
  // The text is 15 characters with its trailing blank, so the cursor stands at 16 although line(4)
  // shows only 14.
  expect_cursor(screen, 16, 4);
  EXPECT_EQ(screen.screen_text(), "\n\nPICNOTE V1.0\nCreating A.GIF");
}

TEST(ScreenConsole, WritingColumn80WrapsAtOnce) {
  ScreenConsole screen;
  screen.print(std::string(79, 'a'));
  expect_cursor(screen, 80, 1);
  screen.print("b");
  expect_cursor(screen, 1, 2);
  // The wrap has already happened, so this newline ends row 2 and leads to row 3.
  screen.print("c\n");
  EXPECT_EQ(screen.line(1), std::string(79, 'a') + "b");
  EXPECT_EQ(screen.line(2), "c");
  expect_cursor(screen, 1, 3);
}

TEST(ScreenConsole, CarriageReturnAndTab) {
  ScreenConsole screen;
  // A carriage return erases nothing: XY replaces ab and the rest of the row stays.
  screen.print("abcdef\rXY");
  EXPECT_EQ(screen.line(1), "XYcdef");
  expect_cursor(screen, 3, 1);
  // The first tab goes to column 9, the digit moves the cursor to 10, and the second tab goes on
  // to 17.
  screen.print("\n\t1\t2");
  EXPECT_EQ(screen.line(2), "        1       2");
  screen.move_cursor(75, 3);
  screen.print("\tz");
  EXPECT_EQ(screen.line(4), "z");
}

TEST(ScreenConsole, OutputPastLastRowScrolls) {
  ScreenConsole screen;
  // The 25th newline comes on the last row and scrolls once, so "row 1" is lost and the others
  // stand one row higher.
  for (int i = 1; i <= 25; ++i) screen.printf("row %d\n", i);
  EXPECT_EQ(screen.line(1), "row 2");
  EXPECT_EQ(screen.line(24), "row 25");
  EXPECT_EQ(screen.line(25), "");
  expect_cursor(screen, 1, 25);

  screen.move_cursor(1, 25);
  // The 80th character wraps off the last row and scrolls again, which takes "row 25" from row 24
  // to 23.
  screen.print(std::string(80, 'w'));
  EXPECT_EQ(screen.line(23), "row 25");
  EXPECT_EQ(screen.line(24), std::string(80, 'w'));
  expect_cursor(screen, 1, 25);
}

TEST(ScreenConsole, GotoxyIgnoresPositionsOffScreen) {
  // Several of these have one coordinate in range, so a refused move must leave both x and y
  // alone.
  const Cursor off_screen[] = {{0, 0},  {0, 5},  {5, 0},  {81, 5},
                               {5, 26}, {-1, 3}, {80, 26}};
  for (Cursor p : off_screen) {
    ScreenConsole screen;
    screen.print("ab\nc");
    screen.move_cursor(p.x, p.y);
    screen.print("Z");
    // The cursor was at column 2 of row 2, so Z follows the c only if the move was ignored.
    EXPECT_EQ(screen.line(2), "cZ") << p.x << "," << p.y;
  }
  ScreenConsole screen;
  screen.move_cursor(80, 25);
  expect_cursor(screen, 80, 25);
  screen.move_cursor(14, 24);
  screen.print("<End>");
  EXPECT_EQ(screen.line(24), std::string(13, ' ') + "<End>");
  expect_cursor(screen, 19, 24);
}

TEST(ScreenConsole, ClrscrClearsAndHomes) {
  ScreenConsole screen;
  screen.print("one\ntwo\nthree");
  screen.clear_screen();
  EXPECT_EQ(screen.screen_text(), "");
  expect_cursor(screen, 1, 1);
  screen.print("x");
  EXPECT_EQ(screen.screen_text(), "x");
}

TEST(ScreenConsole, EscapesFileNameOnScreenAndInTranscript) {
  ScreenConsole screen;
  screen.printf("Creating %s ", "\x1b[2Jevil\xc2\x9b.gif");
  const std::string shown = "Creating ^[[2Jevil\\xc2\\x9b.gif";
  EXPECT_EQ(screen.line(1), shown);
  EXPECT_EQ(screen.transcript(), shown + " ");
  // One column for the trailing blank and one because columns count from 1. The escaped text is
  // pure ASCII, so its byte count is also its cell count.
  expect_cursor(screen, static_cast<int>(shown.size()) + 2, 1);
}

TEST(ScreenConsole, MultiByteCharacterTakesOneCell) {
  ScreenConsole screen;
  screen.print("caf\xc3");
  screen.print("\xa9!");
  EXPECT_EQ(screen.line(1), "caf\xc3\xa9!");
  // Five cells for six bytes: the two halves of the split character fill one cell.
  expect_cursor(screen, 6, 1);
}

TEST(ScreenConsole, HeldPartialSequenceShowsBeforeCursorMoves) {
  ScreenConsole screen;
  screen.print("a\xe2\x82");
  // Moving settles the two held bytes on row 1. Otherwise the b would end the sequence and the
  // escapes would appear on row 3.
  screen.move_cursor(1, 3);
  screen.print("b");
  EXPECT_EQ(screen.line(1), "a\\xe2\\x82");
  EXPECT_EQ(screen.line(3), "b");
}

TEST(ScreenConsole, ErrorOutputOnSameScreen) {
  ScreenConsole screen;
  screen.print("Creating A.GIF ");
  screen.eprintf("\n\nError opening %s: %s\n", "A.GIF", "No such file");
  EXPECT_EQ(screen.screen_text(),
            "Creating A.GIF\n\nError opening A.GIF: No such file");
  expect_cursor(screen, 1, 4);
}

TEST(ScreenConsole, PrintfKeepsLongTextWhole) {
  ScreenConsole screen;
  // Longer than the 2000 cells of the screen, so the start scrolls away and only the transcript
  // can show the whole text.
  std::string long_text(4500, 'q');
  long_text += "END";
  screen.printf("<%s|%d%c>", long_text.c_str(), -42, 'k');
  EXPECT_EQ(screen.transcript(), "<" + long_text + "|-42k>");
}

TEST(ScreenConsole, KeysComeInOrderAndMissesAreCounted) {
  ScreenConsole screen;
  EXPECT_FALSE(screen.key_waiting());
  screen.push_key('a');
  screen.push_key(0x4800);  // Up arrow: no character.
  screen.push_key(27);
  EXPECT_TRUE(screen.key_waiting());
  EXPECT_EQ(screen.keys_left(), 3u);
  EXPECT_EQ(screen.wait_for_key(), 'a');
  EXPECT_TRUE(screen.key_waiting());
  EXPECT_EQ(screen.take_key() & 0xFF, 0);
  EXPECT_EQ(screen.take_key() & 0xFF, 27);
  EXPECT_FALSE(screen.key_waiting());
  EXPECT_EQ(screen.missed_keys(), 0);
  EXPECT_EQ(screen.wait_for_key(), 13);
  // The call that found no key is counted too, while the two take_key calls are not.
  EXPECT_EQ(screen.wait_for_key_calls(), 2);
  EXPECT_EQ(screen.missed_keys(), 1);
}

// Waiting is decided by the length of the queue, not by the key's value, so a 0 is not mistaken
// for no key.
TEST(ScreenConsole, NulKeyStillCountsAsWaiting) {
  ScreenConsole screen;
  screen.push_key(0);
  EXPECT_TRUE(screen.key_waiting());
  EXPECT_EQ(screen.wait_for_key(), 0);
}

}  // namespace
