#pragma once

#include <string_view>

/// Follows the cursor of a terminal through the text printed on it, as the
/// terminal moves it: LF goes to column 1 of the next row (the terminal's
/// output processing adds the CR), CR to column 1, a tab to the next multiple
/// of eight plus one, and each character (a UTF-8 continuation byte is no
/// character) one column on. A character printed in the last column leaves
/// the cursor there until the next character, which goes to the next row
/// first. The last row is never passed: the screen scrolls instead.
/// Positions are 1-based.
class CursorTrack {
 public:
  /// Moves the cursor through safe_text on a screen of the given size.
  void follow(std::string_view safe_text, int columns, int rows);
  /// Puts the cursor at (x, y), as a cursor move or a position report does.
  void place(int x, int y);

  int x() const { return x_; }
  int y() const { return y_; }

 private:
  int x_ = 1;
  int y_ = 1;
  bool wrap_pending_ = false;
};
