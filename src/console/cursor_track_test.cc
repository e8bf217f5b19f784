/*
 * Checks the cursor arithmetic of CursorTrack against a table of printed texts and the column and
 * row each should end on. A case goes through a fresh tracker in up to three steps: follow, an
 * optional place, and follow again. The second follow starts from the state the first left, a
 * pending wrap included, so a text split over both checks that the way output is cut into calls
 * does not matter.
 */
#include "console/cursor_track.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TrackCase {
  const char* label;
  int columns;
  int rows;
  /// Printed first; then the cursor is placed at (place_x, place_y) unless
  /// place_x is 0; then after is printed.
  std::string before;
  // Positions are 1-based, so 0 is free to mean no placement.
  int place_x;
  int place_y;
  std::string after;
  // A pending wrap does not show here: 80 characters on 80 columns end at column 80, and it takes
  // an 81st, ending at (2, 2), to reveal it.
  int x;
  int y;
};

std::string chars(std::size_t count) {
  return std::string(count, 'a');
}

TEST(CursorTrack, FollowsTheTextAsATerminalMovesTheCursor) {
  const TrackCase cases[] = {
      {"characters", 80, 25, "ab", 0, 0, "", 3, 1},
      {"line feeds", 80, 25, "\n\nab", 0, 0, "", 3, 3},
      {"carriage return", 80, 25, "ab\r", 0, 0, "", 1, 1},
      {"tab from column 1", 80, 25, "\t", 0, 0, "", 9, 1},
      {"tab inside a stop", 80, 25, "abc\t", 0, 0, "", 9, 1},
      {"tab from a stop", 80, 25, "12345678\t", 0, 0, "", 17, 1},
      {"tab near the end", 80, 25, chars(78) + "\t", 0, 0, "", 80, 1},
      {"two-byte UTF-8", 80, 25, "\xc3\xa9", 0, 0, "", 2, 1},
      {"three-byte UTF-8", 80, 25, "\xe2\x82\xac!", 0, 0, "", 3, 1},
      {"last column filled", 80, 25, chars(80), 0, 0, "", 80, 1},
      {"one past the last column", 80, 25, chars(81), 0, 0, "", 2, 2},
      {"line feed after a full row", 80, 25, chars(80) + "\n", 0, 0, "", 1, 2},
      {"tab after a full row", 80, 25, chars(80) + "\t", 0, 0, "", 80, 1},
      {"no row below the last", 80, 25, std::string(40, '\n'), 0, 0, "", 1, 25},
      {"wrap on the last row", 80, 25, std::string(30, '\n') + chars(81), 0, 0,
       "", 2, 25},
      {"narrow screen", 10, 5, chars(11), 0, 0, "", 2, 2},
      {"placed in the last column", 80, 25, "", 80, 5, "xy", 2, 6},
      {"placing ends a pending wrap", 80, 25, chars(80), 5, 5, "a", 6, 5},
      {"a run to the column before the last", 80, 25, chars(78), 0, 0, "", 79,
       1},
      {"two runs to the last column", 80, 25, chars(40), 0, 0, chars(40), 80,
       1},
      {"two runs one past it", 80, 25, chars(40), 0, 0, chars(41), 2, 2},
      {"a run after a tab", 80, 25, "\t" + chars(70), 0, 0, "", 79, 1},
      {"bottom row, text after the last line end", 80, 25,
       std::string(30, '\n') + "abc\r\nde", 0, 0, "fg", 5, 25},
  };
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.label);
    CursorTrack cursor;
    cursor.follow(c.before, c.columns, c.rows);
    if (c.place_x != 0) cursor.place(c.place_x, c.place_y);
    // An empty text moves nothing, so cases without a second part need no branch.
    cursor.follow(c.after, c.columns, c.rows);
    EXPECT_EQ(cursor.x(), c.x);
    EXPECT_EQ(cursor.y(), c.y);
  }
}

}  // namespace
